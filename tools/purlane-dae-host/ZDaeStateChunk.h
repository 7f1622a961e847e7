#pragma once

// Why a module refused an 'xmlC' state chunk. The module answers a refusal with one error code
// for every cause; the host tells the cause from the chunk itself, against a chunk the same
// module gives (its product's name and the version it writes).

#include <string>
#include <vector>

namespace osmy
{

class ZDaeStateChunk
{
public:
    // What is wrong with chunk, a whole chunk as a file holds it (header included), as a phrase
    // ("it is cut short: ..."); own is a chunk of the module that refused it, or empty. Empty
    // when nothing wrong is found.
    static std::string Fault(const std::vector<unsigned char>& chunk, const std::vector<unsigned char>& own);
};

} // namespace osmy
