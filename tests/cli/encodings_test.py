#!/usr/bin/env python3
"""kav-cli on files in each encoding people have: every case of the table is
run on one file per encoding, and the file must come out as Python's codecs
write the expected text, byte for byte; an undo gives back the original.
Usage: encodings_test.py KAV-CLI [RUNNER]   (RUNNER: wine, for kav-cli.exe)
"""
import os
import subprocess
import sys
import tempfile

CLI = sys.argv[2:3] + [os.path.abspath(sys.argv[1])]


def utf16(codec, bom):
    return lambda text: bom + text.encode(codec, "surrogatepass")


# name: (--encoding, text -> bytes). A file that is not valid UTF-8 is read
# as bytes: its stray byte stays as it was.
ENCODINGS = {
    "utf-16le-bom": ("auto", utf16("utf-16-le", b"\xff\xfe")),
    "utf-16be-bom": ("auto", utf16("utf-16-be", b"\xfe\xff")),
    "utf-16le-odd": ("auto", lambda t: utf16("utf-16-le", b"\xff\xfe")(t) + b"\x41"),
    "utf-16le-no-bom": ("utf-16le", utf16("utf-16-le", b"")),
    "utf-8": ("auto", lambda t: t.encode("utf-8")),
    "utf-8-bom": ("auto", lambda t: t.encode("utf-8-sig")),
    "invalid-utf-8": ("auto", lambda t: b"\xff\xc3(\n" + t.encode("utf-8")),
    "windows-1252": ("windows-1252", lambda t: t.encode("cp1252")),
}

# name: (options and pairs, text before, text after)
CASES = {
    "case": (["-i", "café", "tea"], "Café CAFÉ café\n", "tea tea tea\n"),
    "whole-word": (["-w", "cat", "dög"], "concat cat,Cat cat_\n", "concat dög,Cat cat_\n"),
    "grows": (["cat", "lion cub"], "a cat\nsat", "a lion cub\nsat"),
    "shrinks": (["elephant", "ox"], "an elephant\n", "an ox\n"),
    "line-ends": (["cat", "dog"], "cat\r\ncat\rcat\n\r\ncat", "dog\r\ndog\rdog\n\r\ndog"),
}


def run(args, **kw):
    return subprocess.run(CLI + args, capture_output=True, **kw)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"))
        for case, (args, before, after) in CASES.items():
            for option in sorted({e[0] for e in ENCODINGS.values()}):
                folder = os.path.join(work, case, option)
                os.makedirs(folder)
                files = {}
                for name, (enc, encode) in ENCODINGS.items():
                    if enc != option:
                        continue
                    path = os.path.join(folder, name + ".txt")
                    with open(path, "wb") as f:
                        f.write(encode(before))
                    files[name] = (path, encode(before), encode(after))
                # A file of a BOM alone has no text: it stays as it is.
                for bom in (b"\xff\xfe", b"\xfe\xff", b"\xef\xbb\xbf"):
                    path = os.path.join(folder, "bom-only-%s.txt" % bom.hex())
                    with open(path, "wb") as f:
                        f.write(bom)
                    files[os.path.basename(path)] = (path, bom, bom)
                result = run(["-q", "--encoding=" + option, folder] + args, env=env)
                if result.returncode != 0:
                    failures.append("%s/%s: exit %d: %s" % (case, option, result.returncode, result.stderr))
                for name, (path, old, new) in files.items():
                    with open(path, "rb") as f:
                        got = f.read()
                    if got != new:
                        failures.append("%s/%s: %r, not %r" % (case, name, got, new))
                # The journal's record of each new text must be its bytes.
                result = run(["--undo"], env=env, cwd=folder)
                for name, (path, old, new) in files.items():
                    with open(path, "rb") as f:
                        got = f.read()
                    if got != old:
                        failures.append("%s/%s undone: %r, not %r (%s)" % (case, name, got, old, result.stdout))

        # A lone surrogate of UTF-16 comes back as it was.
        path = os.path.join(work, "lone.txt")
        lone = "\ud800cat\udc00"
        with open(path, "wb") as f:
            f.write(utf16("utf-16-le", b"\xff\xfe")(lone))
        run(["-q", "--no-undo", path, "cat", "dog"])
        with open(path, "rb") as f:
            if f.read() != utf16("utf-16-le", b"\xff\xfe")("\ud800dog\udc00"):
                failures.append("the lone surrogates were not kept")

        # A replacement the code page cannot hold: the file is left as it
        # was and the run names it as failed.
        path = os.path.join(work, "sum.txt")
        with open(path, "wb") as f:
            f.write(b"caf\xe9 total\r\n")
        result = run(["--no-undo", "--encoding=windows-1252", path, "total", "\u2211"])
        with open(path, "rb") as f:
            if f.read() != b"caf\xe9 total\r\n":
                failures.append("a file that cannot hold its new text was changed")
        if result.returncode == 0 or b"cannot hold" not in result.stderr:
            failures.append("a file that cannot hold its new text was not reported: %r" % result.stderr)

        result = run(["--encoding=klingon", work, "a", "b"])
        if result.returncode != 2 or b"--encoding" not in result.stderr:
            failures.append("an unknown encoding is no usage error: %r" % result.stderr)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
