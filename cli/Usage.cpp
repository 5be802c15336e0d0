// The tool's help texts: the whole of it (--help), each step's and each command's.
#include "CliOptions.h"

namespace cli {

// Holds the help as constant text that main prints: this one for --help and a double-clicked
// start, StepUsage's for a step, CommandUsage's for a command, with this one as fallback. The raw
// literal takes backslashes and quotes as they stand and ends at the first closing parenthesis
// followed by a double quote, so the text must not contain that pair. The promised line on which
// port a run would use is appended by main, for --help alone. A const at namespace scope is
// private to its source file unless declared extern first, so the CliOptions.h include must stay
// for main to link.
const char* const CliUsage =
    R"(Usage: kamplo-ic [OPTION]... STEP [STEP OPTION]... [STEP [STEP OPTION]...]...
  or:  kamplo-ic ports [--json] [--watch] | map N PATH [--force] | unmap N
  or:  kamplo-ic records [--json | --csv | --summary] [FILTER]... [--record FILE | --from DSN]
  or:  kamplo-ic records --xlsx FILE [--measurements] [FILTER]... [--record FILE | --from DSN]
  or:  kamplo-ic report --html FILE [FILTER]... [--record FILE | --from DSN]
  or:  kamplo-ic report --run RUNID --html FILE [--log FILE] [--record FILE | --from DSN]
  or:  kamplo-ic --plan FILE [OPTION]... | plan check FILE
Checks an IC card reader on a serial port, step by step, with the window's log lines.

Steps, run in order on one open port (the card ID of a card step is used by the steps after it):
  link [--expect-version TEXT]  read the reader's serial number and version (and check it)
  card [--wait [SECONDS]] [--new] [--expect-id REGEX]
                                read the ID of the card at the reader; with --wait, ask until
                                a card is there (SECONDS at most; 0 or none: until stopped);
                                --new: a card other than the one the last run tested;
                                --expect-id: the ID must match REGEX (the whole of it)
  read [--first HH] [--blocks HH] [--expect HEX|MASK]
                                read blocks (default: first 02, block number 00); --expect:
                                the data must be HEX, or fit MASK ('?' for any digit): one
                                block's 8 digits for each block, or all of them
  write DATA [--first HH] [--blocks HH]
                                write hexadecimal DATA into blocks
  test --first HH [--blocks HH] link, card, read the blocks, write a pattern, read it back,
                                write the original back and read that back; ends with one
                                PASS or FAIL line. It writes only to the blocks you name.
`kamplo-ic STEP --help` tells more about a step, `kamplo-ic ports --help` (map, unmap)
about a command.

Options, anywhere on the line, each once (--opt VALUE and --opt=VALUE alike):
      --plan FILE    the steps and their limits from a plan file (TOML), instead of steps
                     on the command line; the plan's station and timeout hold unless given
                     here. `plan check FILE` says what a plan will do, or where it is wrong
  -p, --port N       COM port N (3 or COM3); on Linux through the port map. Given again
                     (--port 3 --port 4 --port 5): readers side by side, each running the
                     steps on its own at the same time, one line a run named by its port
  -d, --device PATH  a serial device by its path instead (again for several readers)
      --profile NAME the [NAME] section of the profile file, besides its default part
  -j, --json         one JSON object a step (step, outcome, fields, lines, elapsed ms)
  -t, --trace        every frame sent and received on stderr, with times and checksum verdicts
      --timeout S    give up on a run after S seconds (default 30; 0: no limit), even when
                     the reader keeps a reply trickling in; exit status 4
      --repeat N     run the steps N times (or `forever`, until Ctrl+C) as a station loop:
                     one line a run, then a summary of the runs that passed and failed; a
                     device that is not there, or a port another program holds, is waited
                     for (0.2 s, doubling to 2 s)
      --log FILE     append every line and each run's verdict to FILE, each with its time to
                     the ms; the frames too with --trace or --log-frames
      --log-frames   the frames in the --log FILE without showing them on stderr
      --screen       a station loop on the whole terminal, read from afar: the last verdict
                     in large coloured letters, the card and the reason, the tally and what to
                     do now; plain lines where the output is no such terminal
      --bell         a station loop rings the terminal's bell once for each run that failed,
                     for a station no one watches; never into a file or a pipe
      --record [FILE]  keep each run's record in the journal FILE (default
                     $XDG_DATA_HOME/kamplo-ic/records.jsonl; on Windows
                     %LOCALAPPDATA%\kamplo-ic\records.jsonl), flushed to the disk before the
                     run's result is shown; exit status 10 when one could not be kept
      --record-to DSN
                     send each record, once it is in the journal, to the plant's database
                     (an ODBC connection string or DSN name; the password belongs in the DSN
                     or the driver's own store, never here); a database that is down makes
                     the records wait in the journal, never stops a run
      --station NAME the station's name in the records (default: the host's name)
      --operator NAME
                     the operator's name in the records
      --set NAME=VALUE  the answer of the plan's prompt NAME asked once (a lot), given
                     instead of asked; checked against the prompt's rule before any port opens;
                     a station loop with no terminal on its input needs every prompt so given
                     (--set again for each prompt, once a name)
      --strict-blocks  a read's reply must hold the block number plus one blocks (--blocks
                     01: two), else it fails as wrong-length (exit status 4); without it the
                     whole blocks the reader sends are the data, and another count is said
      --force        open the port even when it is the system console (refused otherwise,
                     as are virtual terminals and the tool's own terminal)
  -q, --quiet        only the verdict (with --repeat, a short line a card and the summary);
                     nothing with --json
  -v, --verbose      what was chosen and why (the port and where it came from, the line
                     settings, the limits), on stderr
      --color WHEN   PASS and FAIL in colour: auto (on a terminal, unless NO_COLOR is
                     set), always or never
  -h, --help         this text
  -V, --version      the program's version

Port map:
  ports          list the serial devices (driver, USB identity, stable names) and the COM
                 numbers that lead to each; port-map entries whose device is missing too
  ports --watch  print a line as serial devices come and go, until Ctrl+C
  map N PATH     make COM port N lead to PATH (Linux): an existing serial device; stored
                 as an absolute path, links kept as links; --force for any path
  unmap N        remove COM port N from the map (Linux)

Records (kamplo-ic records): the journal's runs, newest first, one line each; --json the
records as they are, --csv RFC 4180 with a header row, --summary runs, passed, failed and
the yield (passed of the runs with a verdict), failures by reason (commonest first), per
station, reader, operator and day (local days), each numeric limit's capability by station
and by reader. Filters: --since T, --until T (local
time, as 2026-12-16 or 2026-12-16T09:41, UTC with Z, an offset as +01:00, or today or
yesterday; both inclusive: one day is --since DAY --until DAY), --station NAME,
--operator NAME, --card ID, --reader SERIAL, --outcome OUTCOME (ok, failed, no-card,
mismatch, out-of-limits, ...), --plan NAME (runs a plan of that name judged), --limit NAME
(runs that checked that limit), --entered NAME=VALUE (runs where VALUE was entered at the
plan's prompt NAME); a profile's station, operator and plan name the runs and
filter nothing. --xlsx FILE writes the CSV's rows as a workbook: times as dates (start and
end UTC, startLocal local time), counts and milliseconds as numbers, IDs as texts. --csv
--measurements (or --xlsx) a row a measurement instead of a run (with --limit NAME, that limit's
alone); a run out of limits is counted and named by the limit it failed by. --record FILE reads
that journal, --from DSN
the plant's database. records --send --record-to DSN sends what waits in the journal, oldest
first; the sent mark is that journal file's and that database's (a journal renamed away, or a
new database, is sent from its start, each run kept once). To rotate a journal, rename it and
start the station again; send the old file with records --send --record OLD. records
--purge-before DATE removes from the journal the records that started before DATE and were
sent to every database it goes to (what was not sent stays, and is said). report --html FILE writes the records the filters keep as one self-contained HTML page:
the yield and first-pass yield by station, reader, operator and day, passes and failures over
time, each station's failure rate, a Pareto of the reasons, each step's time without the
waits, each limit of a plan, and the failed runs by reason, each with its steps. report --run RUNID --html FILE: one
run as a page of its own, with its frames from the run log --log FILE names.
No file the tool writes (the journal and the files beside it, --log, a page) may be one of
its own files, whatever the command reads: a journal the profile or the default names or one
given, its .sent and .torn, the plan, the profile, the log; nor a device, a FIFO or a folder
(the log may be a device: /dev/stderr). Such a file is refused with status 2 and why.
No file the tool reads (the plan, the profile, a journal, a run log) may be a FIFO, a device
or a folder: "FILE is a FIFO, not a file this program reads", status 2. A plan is at most
1 MB, a profile 64 KB. Ctrl+C ends records, report and records --send where they stand, with
130 and how far they had come ("read 412000 of 1000000 records; stopped").

The port, when neither --port nor --device is given: KAMPLO_PORT (a COM number) or
KAMPLO_DEVICE (a path) from the environment, else the profile's port or device, else the
port the window remembered, else COM1. The end of this text says which a run would use.

The profile file ($XDG_CONFIG_HOME/kamplo-ic/config; on Windows %APPDATA%\kamplo-ic\config)
holds long options as KEY = VALUE lines (port or device, several as a list: port = 3, 4, 5;
timeout, repeat, log, station,
operator, record as yes, no or the journal's path, and json, trace, force, quiet, verbose,
strict-blocks as yes or no, color); lines before any [NAME] (or in [default]) hold for
every run, a [NAME] section adds to them with --profile NAME; the command line wins.
Time spent waiting for a card or for the device does not count against --timeout.

Write data is hexadecimal digits only, 8 for each block: with --blocks 01 (two blocks), 16.
--blocks is at most 7D, so that the reply fits the reader's receive buffer.

Exit status: 0 success, 1 other errors, 2 bad command line or write data, 3 port not
openable, 4 no (valid) reply (a card ID with a control character, which no request
can carry, included), 5 no card, 6 reader status not 00, 7 test read back something
else, 8 test could not put the original data back: the card may be left changed (the last
line says what it holds), 9 output could not be written (standard output or --log: a full
disk, say; the runs went on and a test still restored the card), 10 a run's record could not
be kept in the journal (--record: its result was still shown), 11 every step answered but
a limit of the plan (or --expect) failed, 12 records --send: a rule of the plant database
(an integrity constraint) holds records back or it refuses a value of theirs, which stay in
the journal, 130 stopped by a
signal (the port is put back first; a test still restores the card; a reading of records
or a send ends where it stands), 141 the output's reader went away
(a closed pipe, said nowhere). With --repeat or several readers, the most severe status
any run had, 8 above all; a card left changed stops the loop (of its reader alone).

Plans (--plan FILE): name = "...", revision = ..., an optional [defaults] table (station,
timeout, card-wait in seconds, strict-blocks = true or false), then each step as [[step]] with do = "link", "card", "read",
"write" or "test" and its options (first, blocks, data, wait, new), or "prompt" (a value the
operator enters: name, ask, matches or one-of, once = true to ask it once a station), and its limits as
[[step.limit]] tables: name, of (serial, version, id, data, status, time, reply-time) and
one of equals, one-of, matches (a regular expression, the whole value), mask (data), or
at-least and at-most (milliseconds, for time and reply-time). Each limit checked is a PASS or
FAIL line and a measurement in the run's record, with the plan's name, revision and SHA-256.
)";

// Picks the text main prints for `kamplo-ic STEP --help`. Each return is a string literal, so the
// pointer is never null, lasts as long as the program and must not be freed. The switch has no
// default label, so a compiler that warns about unhandled enumerators can point here when a kind
// is added. Exit statuses, defaults and limits in these texts are stated in CliUsage too, and
// nothing ties them together: change both.
const char* StepUsage(Step::Kind step) {
    switch (step) {
    case Step::Kind::Link:
        // Adjacent literals are joined with nothing between them, so each line carries its own
        // newline; leave one out and two lines of the help run together. The 11 is the status
        // CliUsage gives a failed limit or --expect, which keeps a wrong version apart from a
        // reader that did not answer validly (4).
        return "Usage: kamplo-ic [OPTION]... link [--expect-version TEXT]\n"
               "Opens the port and asks the reader for its serial number (S) and version (V).\n"
               "Lines as the window's Link; fails when the S reply is not 13 bytes long.\n"
               "--expect-version: the version must be TEXT, else exit status 11.\n";
    case Step::Kind::Card:
        // The later read and write steps take their card ID from this one, so card has to come
        // before them on the line. A bare --wait and --wait 0 both mean no limit. At one question
        // every 200 ms, --wait 10 asks some 50 times at most. CliUsage keeps this waiting out of
        // --timeout, so --wait 60 is not cut short by the default of 30 s. REGEX has to cover the
        // whole ID: 0101 does not fit the ID 01010101.
        return "Usage: kamplo-ic [OPTION]... card [--wait [SECONDS]] [--new] [--expect-id REGEX]\n"
               "Reads the ID of the card at the reader (G); later read and write steps use it.\n"
               "No card is exit status 5. With --wait, asks every 200 ms until a card is there,\n"
               "for SECONDS at most (0 or none: until stopped), and tells how long it took.\n"
               "--new (with --wait, in a loop): waits for a card other than the one the last\n"
               "run tested, so that a card left on the reader is not tested twice.\n"
               "--expect-id: the ID must match REGEX, the whole of it, else exit status 11.\n";
    case Step::Kind::Read:
        // --blocks is a hexadecimal count of the blocks beyond the first, not the total: --first
        // 02 --blocks 01 reads blocks 02 and 03, and the highest value, 7D (125), reads 126
        // blocks, 1008 digits. --expect takes two lengths: 8 digits are held against each block, a
        // longer value must cover all the data. With two blocks, 12345678 asks both to hold it,
        // while 16 digits give each its own.
        return "Usage: kamplo-ic [OPTION]... read [--first HH] [--blocks HH] [--expect HEX|MASK]\n"
               "Reads blocks (H) of the card of the last card step: the first block HH (default\n"
               "02) and HH more (default 00: one block). --blocks is at most 7D. --expect: the\n"
               "data must fit (hexadecimal digits, '?' for any digit; one block's 8 for each\n"
               "block, or all of them), else exit status 11.\n";
    case Step::Kind::Write:
        // The length of DATA follows from the count: 8 x (blocks + 1) digits, so 00 takes 8, 01
        // takes 16 and 02 takes 24. The refusal comes before the port is opened, so a mistyped
        // DATA has sent nothing to the reader.
        return "Usage: kamplo-ic [OPTION]... write DATA [--first HH] [--blocks HH]\n"
               "Writes DATA (I): hexadecimal digits, 8 for each block (--blocks 01: 16 digits).\n"
               "Anything else is refused before the port is opened (exit status 2).\n";
    case Step::Kind::Test:
        // --first stands without brackets, unlike in read and write: test overwrites blocks, so
        // they have to be named. The original must be read before the other data goes out, or
        // there would be nothing to put back, and only the last reading shows that it was
        // restored. Status 7 says the test data came back different, 8 that the original could not
        // be put back; main lets 8 stand even when a signal stopped the run.
        return "Usage: kamplo-ic [OPTION]... test --first HH [--blocks HH]\n"
               "Links, reads the card, reads the blocks, writes their complement, reads it back,\n"
               "and puts the original back, reading it again to verify, whatever happened. The\n"
               "last line says what the card holds; exit status 8 when it may be left changed.\n";
    case Step::Kind::Prompt:
        // There is no usage line because a prompt is not among the steps CliUsage offers on the
        // command line; it comes from a plan's [[step]] table with do = "prompt". The case still
        // belongs here, since without a default label the switch should name each kind.
        return "A prompt is a plan's step: a value the operator enters (see plan check).\n";
    }
    // Reached only when step holds a value that no case names, which a cast can produce. The
    // result must not become a null pointer: main streams it straight to std::cout, and streaming
    // a null const char* is undefined.
    return "";
}

// Picks the text for main's CommandHelp case, on the same terms as StepUsage: literals that are
// never null and never freed. It differs in having a default label, which sends a command without
// a text of its own, such as Version or Plan, to the whole of CliUsage. A newly added command
// therefore shows the long text, with no hint from the switch, until it gets a case here.
const char* CommandUsage(CliOptions::Command command) {
    switch (command) {
    case CliOptions::Command::Ports:
        // The 130 is 128 plus the signal's number, 2 for Ctrl+C, as shells count it. main follows
        // the same rule when the output's reader goes away: 128 plus 13 gives the 141 in CliUsage.
        // Entries whose device is missing come last because they have no listed device to stand
        // under.
        return "Usage: kamplo-ic ports [--json] [--watch]\n"
               "Lists the serial devices: the system's name for each, its driver, USB identity\n"
               "and serial number, its stable names (/dev/serial/by-id/...), the COM numbers\n"
               "that lead to it, and whether it is the system console or another program has it\n"
               "open; then the port-map entries whose device is missing. With --watch, prints\n"
               "TIME added|removed DEVICE as devices come and go, until Ctrl+C (status 130).\n"
               "--json: one object a device (or an event).\n";
    case CliOptions::Command::Map:
        // Each number is one link in that folder, so `map 5 PATH` is the link com5. A by-id link
        // is kept unresolved because the system hands out names such as ttyUSB0 as adapters
        // appear, and a stored ttyUSB0 could be another adapter after a replug. The window shares
        // the folder, so a change here changes its ports too.
        return "Usage: kamplo-ic map N PATH [--force]\n"
               "Makes COM port N lead to PATH (Linux): an existing serial device, best named by\n"
               "a stable link such as /dev/serial/by-id/..., which is kept as a link. The map\n"
               "is the folder of links ~/.config/kamplo-ic-test/ports (comN), shared with the\n"
               "window. --force maps a path that is missing or not a serial device.\n";
    case CliOptions::Command::Records:
        // These are ordinary literals, unlike CliUsage, so the quotes in the formula have to be
        // escaped. The formula is needed because a spreadsheet reads a run of digits as a number:
        // 0000000001010101 would become 1010101 and no longer be the ID. Of the time forms, 09:41Z
        // and 10:41+01:00 name the same instant, while a time with neither mark is local. A purge
        // needs both conditions: a record older than DATE that one of the journal's databases has
        // not taken stays.
        return "Usage: kamplo-ic records [--json | --csv | --summary] [FILTER]... [--record FILE]\n"
               "       kamplo-ic records --xlsx FILE [--measurements] [FILTER]... [--record FILE]\n"
               "       kamplo-ic records --send --record-to DSN [--record FILE]\n"
               "       kamplo-ic records --purge-before DATE [--record FILE]\n"
               "       kamplo-ic records ... --from DSN\n"
               "Lists the runs kept in the journal (--record FILE, or the default one), newest\n"
               "first: one line a run, or the records as they are (--json), RFC 4180 CSV with\n"
               "a header row (--csv), or runs, passed, failed and the yield, failures by\n"
               "reason (commonest first), per station, reader, operator and day, and each\n"
               "numeric limit's capability (Cpk, or Cpu or Cpl for one bound, with its n)\n"
               "pooled, by station and by reader (--summary). A yield of fewer than 30 runs\n"
               "says they are too few to judge.\n"
               "--xlsx FILE: the CSV's rows as a workbook, the times as dates (start and end\n"
               "UTC, startLocal local time), counts and milliseconds as numbers, IDs as texts.\n"
               "In the CSV a text a spreadsheet would take for a number is a formula that\n"
               "gives the text: =\"0000000001010101\".\n"
               "Filters: --since T, --until T (local time: 2026-12-16, 2026-12-16T09:41;\n"
               "UTC with Z, 2026-12-16T09:41Z; an offset, 2026-12-16T10:41+01:00; today,\n"
               "yesterday; both inclusive; one day: --since DAY --until DAY), --station NAME,\n"
               "--operator NAME, --card ID, --reader SERIAL, --outcome OUTCOME (ok, failed,\n"
               "no-card, out-of-limits, ...), --plan NAME, --limit NAME; --csv (or --xlsx)\n"
               "--measurements: a row a measurement (with --limit, that limit's alone). A run\n"
               "out of limits is counted and named by the limit it failed by. The options of a\n"
               "station's runs (--port, --timeout, --quiet, ...) are refused here; a profile's\n"
               "are passed over. A line of the journal that is no record (one a killed run left\n"
               "unfinished) is said on stderr and left out. --purge-before DATE takes out of the\n"
               "journal the records that started before DATE and every database it goes to has\n"
               "taken; what was not sent stays, and is said. No station may run on the journal\n"
               "meanwhile.\n";
    case CliOptions::Command::Report:
        // The filters are named only as those of records, so their list is kept in that command's
        // text and in CliUsage. --log goes with --run alone, because the frames come from the run
        // log and not from the record. Waits are left out of step times so that a slow operator
        // does not look like a slow reader: a card step of 5200 ms with 5000 ms of waiting counts
        // as 200 ms.
        return "Usage: kamplo-ic report --html FILE [FILTER]... [--record FILE | --from DSN]\n"
               "       kamplo-ic report --run RUNID --html FILE [--log FILE]\n"
               "                        [--record FILE | --from DSN]\n"
               "Writes the records the filters keep (those of records) as one self-contained\n"
               "HTML page, nothing in it from elsewhere: the yield and first-pass yield by\n"
               "station, reader, operator and day; passes and failures over time and each\n"
               "station's failure rate; a Pareto of the reasons; each step's time without the\n"
               "waits for a card or the device (median, p95, p99); each limit of a plan (a\n"
               "histogram with its limits, and its capability with its n by station and by\n"
               "reader, or the values that failed); and the failed\n"
               "runs by reason, each opening to its steps and lines (the newest 100 of each\n"
               "reason). --run RUNID: that run alone as a page: where and by whom, the reader,\n"
               "card and plan, each step, each measurement, what the card holds, and with\n"
               "--log FILE the frames that run log kept of it.\n";
    case CliOptions::Command::Unmap:
        // Removing the link does not make the number unusable: N falls back to ttyS with N less
        // one, so COM3 would lead to /dev/ttyS2. A later run with --port N may then open a
        // different device instead of failing. main hands map and unmap to the same RunMapCommand.
        return "Usage: kamplo-ic unmap N\n"
               "Removes COM port N from the port map (Linux); the number then leads to its\n"
               "default device again (COM1 /dev/ttyS0, COM2 /dev/ttyS1, ...).\n";
    // Plan comes here, for instance, and its file format is described at the end of CliUsage. An
    // empty text in this place would make main print nothing and still end with status 0.
    default:
        return CliUsage;
    }
}

} // namespace cli
