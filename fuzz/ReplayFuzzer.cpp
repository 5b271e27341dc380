// Any bytes as a replay file (--replay). The reader refuses them with a one-line message or
// reads them; what it reads is written so that it reads back the same. Most inputs fail the file's checksum first,
// so each is also tried with its last four bytes made the right checksum, to reach every check
// behind it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/Digest.h"
#include "scene/ReplayFile.h"

namespace {

void Try(const std::string& bytes) {
    Scene::Replay replay;
    std::string error;
    if (!Scene::DecodeReplay(bytes, replay, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) std::abort();
        return;
    }
    // A file may say a number in more bytes than needed, or split a run in two; what it reads
    // is written the one way, which reads back as itself.
    const std::string written = Scene::EncodeReplay(replay);
    Scene::Replay again;
    if (!Scene::DecodeReplay(written, again, error) || Scene::EncodeReplay(again) != written)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Try(bytes);
    if (size < 4) return 0;
    Framework::Digest d;
    d.AddBytes(bytes.data(), size - 4);
    const uint32_t v = d.value();
    for (int i = 0; i < 4; ++i) bytes[size - 4 + i] = char(v >> (8 * i));
    Try(bytes);
    return 0;
}
