// The working-space ICC profiles the program carries, as base64 text.
#pragma once

// The base64 ICC text of COLOR_SCHEME_SRGB, COLOR_SCHEME_ADOBE_RGB or COLOR_SCHEME_BT709;
// nullptr for any other scheme.
const char* embeddedProfileBase64(int scheme);
