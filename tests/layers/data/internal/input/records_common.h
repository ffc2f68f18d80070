// A header the input folder keeps to itself.
#pragma once
