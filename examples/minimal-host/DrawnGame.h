#pragma once
#include <cstdint>
#include <vector>

// A game that draws its own pictures (not with the platform's views) and makes its own sound:
// one display tick of it, handed to the host while the host records.
void recordTick(std::vector<std::uint8_t>& rgba, int width, int height, double time, double tick);
