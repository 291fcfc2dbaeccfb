/*
 * Draws 128 random bits, stamps the version and variant fields into them, and prints the bytes as
 * hexadecimal groups.
 */
#include "diarization/Uuid.h"

#include <random>

namespace pelnor::speech {

Uuid Uuid::random() {
    // Each thread seeds its own engine on its first call, so drawing needs no lock.
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    Uuid uuid;
    for (std::size_t i = 0; i < uuid.bytes_.size(); i += 8) {
        const std::uint64_t word = engine();
        for (std::size_t k = 0; k < 8; ++k) {
            uuid.bytes_[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
        }
    }
    // Byte 6 keeps its low four bits under version 4, so 0xAB becomes 0x4B; byte 8 keeps its low
    // six, so 0xFF becomes 0xBF.
    uuid.bytes_[6] = static_cast<std::uint8_t>((uuid.bytes_[6] & 0x0F) | 0x40);
    uuid.bytes_[8] = static_cast<std::uint8_t>((uuid.bytes_[8] & 0x3F) | 0x80);
    return uuid;
}

std::string Uuid::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(digits[bytes_[i] >> 4]);
        out.push_back(digits[bytes_[i] & 0x0F]);
    }
    return out;
}

} // namespace pelnor::speech
