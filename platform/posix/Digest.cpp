/*
 * Runs nettle's SHA-256 in one pass over the bytes, init then update then digest, and has LowerHex
 * spell the result.
 */
#include "platform/Digest.h"

#include <nettle/sha2.h>

namespace platform {

std::string Sha256Hex(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return LowerHex(digest, sizeof digest);
}

} // namespace platform
