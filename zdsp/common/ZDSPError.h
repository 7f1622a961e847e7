#pragma once

namespace osmy {

// Throws a ZException with the code, the text and the place of the throw.
[[noreturn]] void ThrowDSPError(int code, const char* text, const char* file, int line);

} // namespace osmy

#define ZDSP_THROW(code, text) ::osmy::ThrowDSPError((code), (text), __FILE__, __LINE__)
