#!/usr/bin/env python3
"""What a spreadsheet engine makes of records --csv and records --xlsx: LibreOffice, headless,
opens each file as a user's would (the CSV with its import's default options) and saves it as a
flat document, whose cells are read back with their types. A card ID, a reader serial and a
block's data of digits are texts with their leading zeros, a start is a date, the milliseconds
and counts are numbers, in the runs and in the measurements alike.
    spreadsheets.py BIN_DIR"""
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def attr(element, ns, name):
    return element.get("{%s}%s" % (NS[ns], name))


def rows_of(fods):
    """The sheet's rows, each a list of (type, shown text, value) cells, repeats spread out."""
    rows = []
    for row in ET.parse(fods).getroot().iter("{%s}table-row" % NS["table"]):
        cells = []
        for cell in row.findall("table:table-cell", NS):
            repeat = int(attr(cell, "table", "number-columns-repeated") or 1)
            shown = "".join("".join(p.itertext()) for p in cell.findall("text:p", NS))
            value = attr(cell, "office", "date-value") or attr(cell, "office", "value")
            cells += [(attr(cell, "office", "value-type"), shown, value)] * min(repeat, 64)
        rows.append(cells)
    return rows


def by_header(rows):
    """Each row after the header as {column: cell}."""
    header = [shown for _, shown, _ in rows[0]]
    return [dict(zip(header, row)) for row in rows[1:] if any(t for t, _, _ in row)]


def record(n):
    return {
        "runId": "01a28299-0000-7000-8000-00000000000%d" % n, "station": "line-2",
        "version": "1.0", "start": "2026-12-16T09:41:0%d.123Z" % n,
        "end": "2026-12-16T09:41:0%d.335Z" % n, "reader": {"serialNumber": "0042"},
        "cardId": "0000000001010101", "outcome": "ok", "exitStatus": 0, "elapsedMs": 212,
        "elapsedUs": 212000,
        "steps": [{"step": "link", "outcome": "ok", "exitStatus": 0, "elapsedMs": 0,
                   "elapsedUs": 420, "fields": {}, "lines": []}],
        "measurements": [
            {"name": "link time", "step": "link", "value": "3", "unit": "ms", "low": 1,
             "high": 10, "pass": True},
            {"name": "block 1", "step": "read", "value": "0001E5", "expected": "0001E5",
             "pass": True}]}


def main():
    bin_dir = sys.argv[1]
    soffice = shutil.which("soffice")
    if not soffice:
        print("spreadsheets: no soffice, the spreadsheet engine these checks read the files "
              "with (package libreoffice-calc-nogui)")
        return 1
    work = tempfile.mkdtemp(prefix="kamplo-sheets-")
    try:
        journal = os.path.join(work, "records.jsonl")
        with open(journal, "w") as f:
            for n in (1, 2):
                f.write(json.dumps(record(n)) + "\n")
        tool = os.path.join(bin_dir, "kamplo-ic")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), TZ="UTC")
        made = []
        outputs = (("runs.csv", ["--csv"]), ("runs.xlsx", ["--xlsx"]),
                   ("measurements.csv", ["--csv", "--measurements"]),
                   ("measurements.xlsx", ["--xlsx", "--measurements"]))
        for name, args in outputs:
            # Each of its own name, for the documents LibreOffice saves them as.
            path = os.path.join(work, name.replace(".", "-") + "." + name.split(".")[1])
            command = [tool, "records", "--record", journal] + args
            if name.endswith(".xlsx"):
                command.insert(command.index("--xlsx") + 1, path)
                subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL)
            else:
                with open(path, "wb") as out:
                    subprocess.run(command, env=env, check=True, stdout=out)
            made.append(path)
        # A profile of its own: two of these tests at once would share LibreOffice's otherwise.
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless",
                        "--convert-to", "fods", "--outdir", os.path.join(work, "read")] + made,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=240)
        failures = 0
        checks = [
            # file, column, type, shown text (None: any), value (None: any)
            ("runs.csv", "cardId", "string", "0000000001010101", None),
            ("runs.csv", "readerSerialNumber", "string", "0042", None),
            ("runs.csv", "elapsedMs", "float", "212", "212"),
            ("runs.xlsx", "cardId", "string", "0000000001010101", None),
            ("runs.xlsx", "readerSerialNumber", "string", "0042", None),
            ("runs.xlsx", "start", "date", "2026-12-16 09:41:02.123", None),
            ("runs.xlsx", "startLocal", "date", "2026-12-16 09:41:02.123", None),
            ("runs.xlsx", "elapsedMs", "float", "212", "212"),
            ("runs.xlsx", "elapsedUs", "float", "212000", "212000"),
            ("runs.xlsx", "exitStatus", "float", "0", "0"),
            ("runs.xlsx", "linkMs", "float", None, "0.42"),
            ("measurements.csv", "cardId", "string", "0000000001010101", None),
            ("measurements.csv", "value", "float", "3", "3"),
            ("measurements.xlsx", "cardId", "string", "0000000001010101", None),
            ("measurements.xlsx", "start", "date", "2026-12-16 09:41:02.123", None),
            ("measurements.xlsx", "value", "float", "3", "3"),
            ("measurements.xlsx", "low", "float", "1", "1"),
        ]
        # The text measurement's value (its second row): digits and an E, a text still.
        text_value = [("measurements.csv", 1), ("measurements.xlsx", 1)]
        rows = {name: by_header(rows_of(os.path.join(work, "read",
                                                     name.replace(".", "-") + ".fods")))
                for name, _ in outputs}
        for name, column, kind, shown, value in checks:
            got = rows[name][0].get(column)
            if (not got or got[0] != kind or (shown is not None and got[1] != shown)
                    or (value is not None
                        and not re.fullmatch(re.escape(value) + "0*", got[2] or ""))):
                failures += 1
                print("FAILED: %s %s should be a %s %r (%r); it is %r"
                      % (name, column, kind, shown, value, got))
        for name, row in text_value:
            got = rows[name][row].get("value")
            if not got or got[:2] != ("string", "0001E5"):
                failures += 1
                print("FAILED: %s value of the text measurement should be the text '0001E5'; "
                      "it is %r" % (name, got))
        # A CSV parser reads the cell as the formula it is, one cell of the row.
        with open(os.path.join(work, "runs-csv.csv"), newline="") as f:
            parsed = list(csv.DictReader(f))
        formula = '="0000000001010101"'
        if parsed[0].get("cardId") != formula:
            failures += 1
            print("FAILED: a CSV parser should read the card ID as %r; it read %r"
                  % (formula, parsed[0].get("cardId")))
        total = len(checks) + len(text_value) + 1
        print("%d passed, %d failed" % (total - failures, failures))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
