/*
 * Turns command-line arguments into the simulator's settings in one pass from left to right. An
 * argument is looked up first among the two options with a branch of their own, then among the
 * plain switches, then among those that take the next argument as their value. Switches map to the
 * bool they set, valued options to a small function that checks and stores the value. The first
 * bad argument stops the pass with a message. The choice of transport is judged after the pass, so
 * the options' order doesn't matter for it.
 */
#include "SimOptions.h"
#include "link/ReaderLink.h"
#include "platform/ParseDecimal.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

namespace sim {

// The defaults and limits in this text are typed by hand: the reader's defaults are set in
// ReaderModel::Settings, the limits and the default baud in ParseSimOptions, so a change there
// needs one here.
const char* const SimUsage = R"(Usage: kamplo-ic-sim [OPTION]...
A simulated IC card reader on a serial line: answers the reader's request frames
(S serial number, V version, G card ID, H read blocks, I write blocks).

Where it serves (default: a new pseudo-terminal, whose path is printed first):
  --as-port N          also link the pseudo-terminal as COM port N in the port map
                       (~/.config/kamplo-ic-test/ports/comN); removed on exit
  --device PATH        serve on an existing serial device (a USB adapter, a socat pair)
  --com N              serve on COM port N (on Windows: one end of a null-modem pair)

The reader and its card:
  --serial TEXT        serial number, 8 characters (default KS250001)
  --reader-version TEXT
                       version text, 16 characters or more (default "KAMPLO-IC R 1.50")
  --card-id HEX        card ID, 16 upper-case hexadecimal digits (default E004015012345678)
  --card-id-text TEXT  card ID of any 16 bytes, control characters included: a reader
                       whose ID is not one a card could have
  --no-card            no card in the field: G answers status 01
  --card-arrives MS    no card until MS milliseconds after serving starts, then the card
  --card-after N       no card for the first N card ID requests, then the card
  --card-file FILE     the card in the field is the ID on FILE's first line, looked at
                       before every request: write another ID to swap cards, empty the
                       file to take the card away (a missing file: no card)
  --memory FILE        keep the card's memory in FILE across runs (text, one block a line)
  --blocks-as HOW      how H and I count the blocks of their block number: number-plus-one
                       (the default: "00" one block, "01" two) or count ("01" one block,
                       "02" two; "00" one as well), as a reader made elsewhere may read it

Faults, for testing host software:
  --silent             never answer
  --silent-first C:N   no answer to the first N requests of command C (S, V, G, H or I),
                       then answers as usual
  --trickle MS         never finish a reply: send a noise byte every MS milliseconds
  --bad-checksum       send wrong checksum digits
  --lower-case         send checksum digits a-f in lower case
  --noise N            send N bytes of noise before each reply
  --split-gap MS       send each reply in two halves, MS milliseconds apart
  --think MS           wait MS milliseconds before answering
  --nul-in-body        put a 0x00 byte in each reply's body
  --reply-letter C     answer with command letter C, as a late answer to another request
  --serial-reply-length N
                       make the S reply N bytes long (the protocol's is 13)
  --read-data-digits N answer every H with N digits of block data, whatever it asked for
  --read-status XX     answer every H with status XX
  --write-status XX    answer every I with status XX, leaving the card unchanged
  --write-faults LIST  what happens to the first write requests, one word each, comma-
                       separated: ok, lost (stored, no answer), garbled (stored, answered
                       with a wrong checksum), refused (not stored, status 05), dropped
                       (not stored, no answer); later writes are answered normally
  --paced [BAUD]       take as long as a real line of BAUD (default 115200), 10 bits a byte
  --latency-timer MS   pass replies on as a USB-serial adapter with an MS-millisecond latency
                       timer does: a full 62-byte packet at once, the rest at the next tick

Other:
  --log                log every frame received and sent on standard error
  -h, --help           show this text and exit
  -V, --version        show the program's version and exit

Exit status: 0 after SIGINT or SIGTERM, 1 when the line can't be served, 2 for bad options.
)";

namespace {

bool ToInt(const std::string& s, int low, int high, int& value) {
    return platform::ParseDecimal(s, low, high, value);
}

} // namespace

// The arguments come without the program's name, as the pass starts at index 0 and refuses what it
// doesn't know. Fields that no option names keep the caller's values, and of an option given twice
// the later value stands. On false, the options may be partly filled in.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& o, std::string& error) {
    using Handler = std::function<bool(const std::string&)>;
    // The target is captured by reference and is a field of the caller's options, so it outlives
    // this call; the bounds are copied, as they would be gone when the handler runs.
    auto number = [&](int& target, int low, int high) {
        return Handler(
            [&target, low, high](const std::string& v) { return ToInt(v, low, high, target); });
    };
    // Only the length is checked, so a test can send a status of two characters that aren't
    // digits.
    auto status = [](std::string& target) {
        return Handler([&target](const std::string& v) {
            if (v.size() != 2) return false;
            target = v;
            return true;
        });
    };
    const std::map<std::string, Handler> withValue = {
        {"--as-port", number(o.asPort, 1, 255)},
        {"--com", number(o.comPort, 1, 255)},
        {"--device",
         [&](const std::string& v) {
             // Stored before it is judged, as in several handlers below: a refused value stays in
             // the options, and the false result ends the parse.
             o.devicePath = v;
             return !v.empty();
         }},
        {"--serial",
         [&](const std::string& v) {
             o.reader.serialNumber = v;
             return v.size() == 8;
         }},
        {"--reader-version",
         [&](const std::string& v) {
             o.reader.version = v;
             return v.size() >= 16 && v.size() < 900;
         }},
        {"--card-id",
         [&](const std::string& v) {
             o.reader.cardId = v;
             return v.size() == 16 && ReaderLink::IsHexDigits(v);
         }},
        {"--card-id-text",
         [&](const std::string& v) {
             o.reader.cardId = v;
             // The length is still held to 16, because ReaderModel::CheckRange compares the whole
             // ID with the first 16 characters of the parameters and another length could never
             // match.
             return v.size() == 16;
         }},
        {"--card-file",
         [&](const std::string& v) {
             o.faults.cardFile = v;
             return !v.empty();
         }},
        {"--memory",
         [&](const std::string& v) {
             o.memoryFile = v;
             return !v.empty();
         }},
        {"--blocks-as",
         [&](const std::string& v) {
             using BlocksAs = ReaderModel::Settings::BlocksAs;
             if (v != "count" && v != "number-plus-one") return false;
             o.reader.blocksAs = v == "count" ? BlocksAs::Count : BlocksAs::NumberPlusOne;
             return true;
         }},
        {"--noise", number(o.faults.noiseBytes, 1, 500)},
        {"--split-gap", number(o.faults.splitGapMs, 0, 60000)},
        {"--think", number(o.faults.thinkMs, 0, 60000)},
        {"--latency-timer", number(o.faults.latencyTimerMs, 1, 255)},
        {"--trickle", number(o.faults.trickleMs, 1, 60000)},
        {"--card-arrives", number(o.faults.cardArrivesMs, 1, 3600000)},
        {"--card-after", number(o.faults.cardAfterRequests, 1, 1000000)},
        {"--reply-letter",
         [&](const std::string& v) {
             o.faults.replyLetter = v.empty() ? 0 : v[0];
             return v.size() == 1 && v[0] >= 'A' && v[0] <= 'Z';
         }},
        {"--silent-first",
         [&](const std::string& v) {
             const std::string letters = "SVGHI";
             int n = 0;
             // "G:3" gives letter G and count 3. The length is tested first, so the index reads
             // that follow stay inside the text, and "G:" fails there.
             if (v.size() < 3 || v[1] != ':' || letters.find(v[0]) == std::string::npos ||
                 !ToInt(v.substr(2), 1, 1000000, n))
                 return false;
             o.faults.silentCommand = v[0];
             o.faults.silentFirst = n;
             return true;
         }},
        {"--serial-reply-length", number(o.faults.serialReplyLength, 4, 900)},
        {"--read-data-digits", number(o.faults.readDataDigits, 0, 900)},
        {"--read-status", status(o.faults.readStatus)},
        {"--write-status", status(o.faults.writeStatus)},
        {"--write-faults",
         [&](const std::string& v) {
             static const std::map<std::string, Faults::WriteFault> names = {
                 {"ok", Faults::WriteFault::Ok},
                 {"lost", Faults::WriteFault::Lost},
                 {"garbled", Faults::WriteFault::Garbled},
                 {"refused", Faults::WriteFault::Refused},
                 {"dropped", Faults::WriteFault::Dropped}};
             // A repeated option replaces the earlier list instead of adding to it.
             o.faults.writeFaults.clear();
             size_t start = 0;
             // The <= makes an empty last word count: "ok," has size 3, the second turn starts at
             // 3, finds "" and fails, as does an empty value. For "ok,lost" the starts are 0 and
             // 3, then 8 > 7 ends the loop.
             while (start <= v.size()) {
                 const size_t comma = std::min(v.find(',', start), v.size());
                 auto it = names.find(v.substr(start, comma - start));
                 if (it == names.end()) return false;
                 o.faults.writeFaults.push_back(it->second);
                 start = comma + 1;
             }
             return true;
         }},
    };
    const std::map<std::string, bool*> flags = {
        {"--silent", &o.faults.silent},
        {"--bad-checksum", &o.faults.badChecksum},
        {"--lower-case", &o.faults.lowerCaseDigits},
        {"--nul-in-body", &o.faults.nulInBody},
        {"--log", &o.log},
        {"--help", &o.help},
        {"-h", &o.help},
        {"--version", &o.version},
        {"-V", &o.version},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Kept out of the flags, which can only set a bool to true; this one sets false.
        if (arg == "--no-card") {
            o.reader.cardPresent = false;
        } else if (arg == "--paced") {
            o.faults.pacedBaud = 115200;
            int baud = 0;
            // The baud is optional: the next argument is used up only if it reads as a number in
            // range. In "--paced --log" the second word stays for the next turn, and "--paced
            // fast" ends with fast as an unknown option.
            if (i + 1 < args.size() && ToInt(args[i + 1], 50, 4000000, baud)) {
                o.faults.pacedBaud = static_cast<uint32_t>(baud);
                ++i;
            }
        } else if (auto f = flags.find(arg); f != flags.end()) {
            *f->second = true;
        } else if (auto h = withValue.find(arg); h != withValue.end()) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            // The index moves before the message is built, so args[i] there is the value. The
            // value is taken whatever it looks like: "--memory --log" names a file "--log".
            if (!h->second(args[++i])) {
                error = "bad value for " + arg + ": \"" + args[i] + "\"";
                return false;
            }
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    // The bools add as 0 or 1: --device with --com gives 2 and is refused, as is either of them
    // with --as-port. --as-port alone gives 0 and passes, since the pseudo-terminal is the
    // default.
    const int transports = (!o.devicePath.empty()) + (o.comPort > 0);
    if (transports > 1 || (transports == 1 && o.asPort > 0)) {
        error = "choose one of --device, --com, or a pseudo-terminal (with --as-port)";
        return false;
    }
    return true;
}

} // namespace sim
