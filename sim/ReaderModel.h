// The simulated reader's behaviour: what it answers to each request text, and the card it
// holds. Replies are bodies (what goes between the 0x02 and the checksum digits).
//
// The card: a 16-digit ID and BlockCount blocks of BlockSize bytes. In H and I requests the
// first-block field is the number of the first block and the block-number field is, as this
// reader reads it, the number of further blocks ("00": one block), or as another reader reads
// it, the count of blocks ("01": one block; "00" one as well). Statuses are the reader link's
// (ReaderLink::Status): done, no card, wrong card, block out of range, bad parameters, unknown
// command.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class ReaderModel {
public:
    static constexpr int BlockSize = 4;
    static constexpr int BlockCount = 256;

    struct Settings {
        std::string serialNumber = "KS250001";    // 8 characters
        std::string version = "KAMPLO-IC R 1.50"; // 16 characters or more
        std::string cardId = "E004015012345678";
        bool cardPresent = true;
        // How the block-number field counts blocks.
        enum class BlocksAs { NumberPlusOne, Count } blocksAs = BlocksAs::NumberPlusOne;
    };

    explicit ReaderModel(Settings settings);

    // A card put in front of the reader, or taken away.
    void SetCardPresent(bool present) { settings_.cardPresent = present; }
    // Another card put in front of the reader (its memory is the reader's one card memory).
    void PutCard(const std::string& cardId) {
        settings_.cardId = cardId;
        settings_.cardPresent = true;
    }
    const std::string& CardId() const { return settings_.cardId; }
    bool CardPresent() const { return settings_.cardPresent; }

    // The reply body to a request text, or the empty text for none.
    std::string Answer(const std::string& request);

    const std::vector<uint8_t>& Memory() const { return memory_; }
    // Memory as text, one line a block ("1A: 12345678"), and back.
    std::string MemoryText() const;
    bool LoadMemoryText(const std::string& text, std::string& error);
    // True once since the last call when a write changed the memory.
    bool TakeMemoryChanged();

private:
    std::string ReadBlocks(const std::string& params);
    std::string WriteBlocks(const std::string& params);
    // Checks ID, first block and count; on success sets first/count (and the block-number
    // field as sent) and returns "00".
    std::string CheckRange(const std::string& params, int& first, int& count, int& number);

    Settings settings_;
    std::vector<uint8_t> memory_;
    bool memoryChanged_ = false;
};

} // namespace sim
