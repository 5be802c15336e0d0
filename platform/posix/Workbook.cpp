// Workbooks on POSIX through libxlsxwriter (libxlsxwriter-dev). The library writes its file
// by name when the workbook closes, so it writes into a folder of its own under the temporary
// folder, read back whole and removed: the caller then puts the bytes in place as it puts
// every file of its own, and a workbook given up leaves nothing behind.
#include "../Workbook.h"

#include "../ReadableFile.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace platform {
namespace {

// A cell's text holds at most 32,767 characters in a workbook (the library counts bytes); a
// longer one is cut at a character's start and says so.
constexpr size_t LongestText = 32767;

std::string Cut(const std::string& text) {
    if (text.size() <= LongestText) return text;
    size_t end = LongestText - 3;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "...";
}

class XlsxWorkbook final : public Workbook {
public:
    XlsxWorkbook(std::string folder, lxw_workbook* book, lxw_worksheet* sheet, lxw_format* time)
        : folder_(std::move(folder)), book_(book), sheet_(sheet), time_(time) {}
    ~XlsxWorkbook() override {
        if (book_) lxw_workbook_free(book_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    bool Text(uint32_t row, uint16_t column, const std::string& text, std::string& error) override {
        return Done(worksheet_write_string(sheet_, row, column, Cut(text).c_str(), nullptr), error);
    }
    bool Number(uint32_t row, uint16_t column, double number, std::string& error) override {
        return Done(worksheet_write_number(sheet_, row, column, number, nullptr), error);
    }
    bool Time(uint32_t row, uint16_t column, const SheetTime& time, std::string& error) override {
        lxw_datetime at{time.year, time.month, time.day, time.hour, time.minute, time.second};
        return Done(worksheet_write_datetime(sheet_, row, column, &at, time_), error);
    }
    void Width(uint16_t column, double characters) override {
        worksheet_set_column(sheet_, column, column, characters, nullptr);
    }
    bool Bytes(std::string& bytes, std::string& error) override {
        const lxw_error closed = workbook_close(book_); // frees it, written or not
        book_ = nullptr;
        if (!Done(closed, error)) return false;
        bool tooLarge = false;
        const ReadableFile::Opening read =
            ReadSmallFile(File(), std::numeric_limits<size_t>::max(), bytes, tooLarge, {});
        if (read.status == ReadableFile::Status::Opened) return true;
        error = "the workbook made was not there to read back: " + read.why;
        return false;
    }

    std::string File() const { return folder_ + "/sheet.xlsx"; }

private:
    static bool Done(lxw_error result, std::string& error) {
        if (result == LXW_NO_ERROR) return true;
        error = lxw_strerror(result);
        return false;
    }
    std::string folder_;
    lxw_workbook* book_;
    lxw_worksheet* sheet_;
    lxw_format* time_;
};

} // namespace

bool WorkbooksMade() {
    return true;
}

std::unique_ptr<Workbook> NewWorkbook(const std::string& sheet, std::string& error) {
    std::error_code failed;
    std::string folder = (std::filesystem::temp_directory_path(failed) / "kamplo-ic-XXXXXX");
    if (failed) {
        error = "no temporary folder: " + failed.message();
        return nullptr;
    }
    if (!mkdtemp(folder.data())) {
        error = "cannot make a temporary folder: " + std::string(std::strerror(errno));
        return nullptr;
    }
    const std::string file = folder + "/sheet.xlsx";
    // Constant memory: each row goes to the library's temporary file as the next one starts,
    // so that a journal of millions of runs needs no more memory than one.
    lxw_workbook_options options{LXW_TRUE, folder.data(), LXW_TRUE};
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet* page = book ? workbook_add_worksheet(book, sheet.c_str()) : nullptr;
    lxw_format* time = book ? workbook_add_format(book) : nullptr;
    if (!page || !time) {
        if (book) lxw_workbook_free(book);
        std::filesystem::remove_all(folder, failed);
        error = "the spreadsheet writer could not start a workbook";
        return nullptr;
    }
    format_set_num_format(time, "yyyy-mm-dd hh:mm:ss.000");
    return std::make_unique<XlsxWorkbook>(folder, book, page, time);
}

} // namespace platform
