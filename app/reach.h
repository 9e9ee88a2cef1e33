#pragma once
// Whether anything this PC sends can reach a camera: the test of the box before its web page,
// and of whether a camera set up is asked at its new address.

#include <cstdint>

// True when nothing but a default route by another card, or no route at all, leads from this PC
// to `camera`, heard on card `cameraCard`: no card has an address in the camera's network.
// False wherever the system cannot tell.
bool OutOfReach(const std::uint8_t camera[4], int cameraCard);
