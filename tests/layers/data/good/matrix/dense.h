// A matrix header.
#pragma once
