// An approx header.
#pragma once
