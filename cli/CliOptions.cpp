#include "CliOptions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace cli {

const char* const CliUsage =
    R"(Usage: kamplo-ic [--port N | --device PATH] [--json] [--trace] [--timeout S] STEP...
       kamplo-ic ports | map N PATH | unmap N
Checks an IC card reader on a serial port, step by step, with the window's log lines.

Steps, run in order on one open port (the card ID of a card step is used by the steps after it):
  link                          read the reader's serial number and version
  card                          read the ID of the card at the reader
  read [--first HH] [--blocks HH]
                                read blocks (default: first 02, block number 00)
  write DATA [--first HH] [--blocks HH]
                                write hexadecimal DATA into blocks
  test --first HH [--blocks HH] link, card, read the blocks, write a pattern, read it back,
                                write the original back and read that back; ends with one
                                PASS or FAIL line. It writes only to the blocks you name.

Options:
  --port N       COM port N (default 1); on Linux through the port map, see `ports`
  --device PATH  a serial device by its path instead
  --json         one JSON object a step (step, outcome, fields, lines, elapsed ms)
  --trace        every frame sent and received on stderr, with times and checksum verdicts
  --timeout S    give up on the whole run after S seconds (default 30; 0: no limit), even
                 when the reader keeps a reply trickling in; exit status 4

Port map:
  ports          list the port map (COMn and where it leads) and the serial devices present
  map N PATH     make COM port N lead to PATH (Linux)
  unmap N        remove COM port N from the map (Linux)

Write data is hexadecimal digits only, 8 for each block: with --blocks 01 (two blocks), 16.

Exit status: 0 success, 1 other errors, 2 bad command line or write data, 3 port not
openable, 4 no (valid) reply, 5 no card, 6 reader status not 00, 7 test read back something
else, 8 test could not put the original data back: the card may be left changed (the last
line says what it holds), 130 stopped by a signal (the port is put back first; a test still
restores the card).
)";

namespace {

bool ToPort(const std::string& s, int& port) {
    if (s.empty() || s.size() > 3) return false;
    int v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 255) return false;
    port = v;
    return true;
}

// Two hexadecimal digits, in upper case as the reader expects them.
bool ToHexPair(const std::string& s, std::string& out) {
    if (s.size() != 2) return false;
    out.clear();
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
}

// Hexadecimal digits only, 8 a block for the blocks the step names (its block-number field
// counts the blocks after the first); empty when the data fits, else what is wrong with it.
std::string CheckWriteData(const Step& step) {
    for (size_t i = 0; i < step.data.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(step.data[i]);
        if (std::isxdigit(c)) continue;
        char shown[16];
        if (c >= 0x20 && c < 0x7F)
            std::snprintf(shown, sizeof shown, "'%c'", c);
        else
            std::snprintf(shown, sizeof shown, "byte 0x%02X", c);
        return "write data must be hexadecimal digits only: " + std::string(shown) +
               " at position " + std::to_string(i + 1);
    }
    const unsigned long blocks = std::strtoul(step.blocks.c_str(), nullptr, 16) + 1;
    const size_t wanted = 8 * blocks;
    if (step.data.size() != wanted)
        return "write data for " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks") +
               " (--first " + step.first + " --blocks " + step.blocks + ") must be " +
               std::to_string(wanted) + " hexadecimal digits, not " +
               std::to_string(step.data.size());
    return {};
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& o, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    size_t i = 0;
    bool portGiven = false;
    while (i < args.size() && args[i].compare(0, 2, "--") == 0) {
        const std::string& a = args[i];
        if (a == "--help") {
            o.command = CliOptions::Command::Help;
            return true;
        }
        if (a == "--version") {
            o.command = CliOptions::Command::Version;
            return true;
        }
        if (a == "--json")
            o.json = true;
        else if (a == "--trace")
            o.trace = true;
        else if (a == "--timeout") {
            if (i + 1 >= args.size()) return fail(a + " needs a value");
            const std::string& v = args[++i];
            char* end = nullptr;
            const long seconds = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || seconds < 0 || seconds > 86400)
                return fail("bad --timeout \"" + v + "\" (seconds, 0 to 86400; 0: no limit)");
            o.timeoutSeconds = static_cast<int>(seconds);
        } else if (a == "--port" || a == "--device") {
            if (i + 1 >= args.size()) return fail(a + " needs a value");
            if (a == "--port" && !ToPort(args[i + 1], o.port))
                return fail("bad port number \"" + args[i + 1] + "\"");
            if (a == "--device") {
                o.device = args[i + 1];
                o.deviceGiven = true;
                if (o.device.empty()) return fail("--device needs a path, not an empty text");
            }
            if (portGiven) return fail("give one of --port and --device");
            portGiven = true;
            ++i;
        } else {
            return fail("unknown option \"" + a + "\"");
        }
        ++i;
    }
    if (i >= args.size()) return fail("no step given");
    const std::string& first = args[i];
    if (first == "ports" || first == "map" || first == "unmap") {
        if (first == "ports") {
            o.command = CliOptions::Command::Ports;
            return args.size() == i + 1 ? true : fail("ports takes no arguments");
        }
        o.command = first == "map" ? CliOptions::Command::Map : CliOptions::Command::Unmap;
        const size_t wanted = first == "map" ? 3 : 2;
        if (args.size() != i + wanted)
            return fail(first == "map" ? "usage: map N PATH" : "usage: unmap N");
        if (!ToPort(args[i + 1], o.mapPort)) return fail("bad port number \"" + args[i + 1] + "\"");
        if (first == "map") o.mapPath = args[i + 2];
        return true;
    }
    while (i < args.size()) {
        const std::string& name = args[i++];
        Step step{};
        if (name == "link")
            step.kind = Step::Kind::Link;
        else if (name == "card")
            step.kind = Step::Kind::Card;
        else if (name == "read")
            step.kind = Step::Kind::Read;
        else if (name == "write")
            step.kind = Step::Kind::Write;
        else if (name == "test")
            step.kind = Step::Kind::Test;
        else
            return fail("unknown step \"" + name + "\"");
        if (step.kind == Step::Kind::Write) {
            if (i >= args.size()) return fail("write needs DATA");
            // Typed letters go upper case, as in the window's write field.
            step.data = Upper(args[i++]);
        }
        bool firstGiven = false;
        const bool takesBlocks = step.kind == Step::Kind::Read || step.kind == Step::Kind::Write ||
                                 step.kind == Step::Kind::Test;
        while (takesBlocks && i < args.size() && (args[i] == "--first" || args[i] == "--blocks")) {
            if (i + 1 >= args.size()) return fail(args[i] + " needs HH");
            std::string& target = args[i] == "--first" ? step.first : step.blocks;
            if (!ToHexPair(args[i + 1], target))
                return fail("bad value for " + args[i] + ": \"" + args[i + 1] + "\"");
            firstGiven = firstGiven || args[i] == "--first";
            i += 2;
        }
        // Low blocks can hold a card's lock bits: the test writes only where it is told.
        if (step.kind == Step::Kind::Test && !firstGiven) return fail("test needs --first HH");
        if (step.kind == Step::Kind::Write)
            if (const std::string why = CheckWriteData(step); !why.empty()) return fail(why);
        o.steps.push_back(step);
    }
    return true;
}

} // namespace cli
