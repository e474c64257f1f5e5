// The plug-in's call that led to a place: a return address into its image, found on a stack.
#pragma once

#include <cstdint>
#include <vector>

/// The innermost return address into [imageBegin, imageEnd) on a stack: words read from the
/// stack pointer up to the host's frame above the plug-in's, image the module's bytes. Only a
/// word that follows a call instruction counts; 0 when there is none.
uint32_t pluginCallSite(const std::vector<uint32_t>& words, const std::vector<uint8_t>& image,
                        uint32_t imageBegin);
