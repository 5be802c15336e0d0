/*
 * Computes the SHA-256 of a byte string through the Windows CNG library and returns it as hex
 * text. Once the provider is open, a failed step only clears a flag, so the later steps are
 * skipped but both handles are still released. Failure comes back as an empty string.
 */
#include "platform/Digest.h"

#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

namespace platform {

std::string Sha256Hex(std::string_view bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return {};
    UCHAR digest[32];
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    // Fed in parts that a ULONG counts, however long the text.
    for (size_t at = 0; ok && at < bytes.size(); at += 1u << 30) {
        const size_t part = std::min<size_t>(bytes.size() - at, 1u << 30);
        ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at)),
                            static_cast<ULONG>(part), 0) == 0;
    }
    // Empty input skips the loop and still gets a digest here.
    ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) return {};
    return LowerHex(digest, sizeof digest);
}

} // namespace platform
