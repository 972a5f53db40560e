#!/usr/bin/env python3
"""Writes a deterministic test corpus for the comparison benchmarks.

The same case and seed always give the same bytes. Filler text uses only
the letters a-i, l-p, r-u, so the five search words (each holding one of
j, k, q, v, w, x, y, z) occur exactly where they are put, always between
blanks. A fifth of the occurrences are capitalised or in upper case.

Cases:
  tree   2,000 files, 200 MB in all, up to 3 directory levels deep, half
         with CR LF and half with LF line ends
  small  20,000 files of 4 KB, 1% of them holding one hit
  many   100,000 files of 20 lines in 1,000 directories, hits at the
         tree case's rates
  noeol  one 64 MiB file without any line end
  dense  one 64 MiB file with 1,000,000 hits

Usage: gen_corpus.py CASE OUTDIR [--seed N] [--scale F]
"""

import argparse
import os
import random
import sys

# Search word, replacement, and the share of lines that hold it (a line
# holds at most one).
PAIRS = [
    ("zephyr", "breeze", 1 / 10),
    ("quartz", "crystal", 1 / 50),
    ("jackdaw", "crow", 1 / 200),
    ("vortex", "whirlpool", 1 / 1000),
    ("klaxon", "horn", 1 / 5000),
]
FILLER_LETTERS = "abcdefghilmnoprstu"
MIB = 1 << 20


def make_vocabulary(rng, n=4000):
    return ["".join(rng.choice(FILLER_LETTERS) for _ in range(rng.randint(2, 10))) for _ in range(n)]


def make_line_pool(rng, vocabulary, n=20000):
    """Filler lines of 30 to 110 bytes, without line ends."""
    pool = []
    for _ in range(n):
        target = rng.randint(30, 110)
        words, length = [], 0
        while length < target:
            w = rng.choice(vocabulary)
            words.append(w)
            length += len(w) + 1
        pool.append(" ".join(words))
    return pool


def cased(rng, word):
    r = rng.random()
    if r < 0.1:
        return word.upper()
    if r < 0.2:
        return word.capitalize()
    return word


def with_word(rng, line, word):
    """The line with `word` put between two of its blanks (or at an end)."""
    blanks = [i for i, c in enumerate(line) if c == " "]
    if not blanks:
        return word + " " + line
    at = rng.choice(blanks)
    return line[:at] + " " + cased(rng, word) + line[at:]


class Writer:
    """Lines with the planned hits; counts every occurrence it writes."""

    def __init__(self, rng, pool):
        self.rng, self.pool = rng, pool
        self.hits = {word: 0 for word, _, _ in PAIRS}

    def line(self, rates=True):
        """A filler line; with `rates`, holding at most one search word, each
        at its rate."""
        rng = self.rng
        line = self.pool[int(rng.random() * len(self.pool))]
        if rates:
            r = rng.random()
            for word, _, rate in PAIRS:
                if r < rate:
                    self.hits[word] += 1
                    return with_word(rng, line, word)
                r -= rate
        return line

    def text(self, size, eol, rates=True):
        """Whole lines up to at least `size` bytes; without hits, exactly `size`."""
        parts, length = [], 0
        while length < size:
            line = self.line(rates) + eol
            parts.append(line)
            length += len(line)
        text = "".join(parts)
        return text if rates else text[:size]


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode("ascii"))


def case_tree(out, rng, w, scale):
    files, total = int(2000 * scale), int(200 * 1000 * 1000 * scale)
    # Directories up to 3 levels: 4 at the top, 4 in each, 3 in each of those.
    dirs = [""]
    for a in range(4):
        dirs.append(f"d{a}")
        for b in range(4):
            dirs.append(f"d{a}/e{b}")
            for c in range(3):
                dirs.append(f"d{a}/e{b}/f{c}")
    # Sizes spread 1:40 around the mean, scaled to the total.
    weights = [rng.uniform(0.05, 2.0) for _ in range(files)]
    unit = total / sum(weights)
    for i, weight in enumerate(weights):
        eol = "\r\n" if i % 2 == 0 else "\n"
        write(os.path.join(out, rng.choice(dirs), f"doc{i:05d}.txt"), w.text(int(weight * unit), eol))


def case_small(out, rng, w, scale):
    files = int(20000 * scale)
    holding = set(rng.sample(range(files), max(1, files // 100)))
    for i in range(files):
        eol = "\r\n" if i % 2 == 0 else "\n"
        text = w.text(4096, eol, rates=False)
        lines = text.split(eol)
        if i in holding:
            word = PAIRS[i % len(PAIRS)][0]
            k = rng.randrange(len(lines) - 1)
            lines[k] = with_word(rng, lines[k], word)
            w.hits[word] += 1
        write(os.path.join(out, f"s{i % 20:02d}", f"note{i:05d}.txt"), eol.join(lines))


def case_many(out, rng, w, scale):
    files = int(100000 * scale)
    for i in range(files):
        eol = "\r\n" if i % 2 == 0 else "\n"
        text = "".join(w.line() + eol for _ in range(20))
        write(os.path.join(out, f"m{i % 1000:03d}", f"item{i:06d}.txt"), text)


def case_noeol(out, rng, w, scale):
    size = int(64 * MIB * scale)
    parts, length = [], 0
    while length < size:
        line = w.line() + " "
        parts.append(line)
        length += len(line)
    write(os.path.join(out, "oneline.txt"), "".join(parts))


def case_dense(out, rng, w, scale):
    hits = int(1000000 * scale)
    size = int(64 * MIB * scale)
    per_line = size // hits
    parts = []
    for i in range(hits):
        # Lines of one length, each starting with a hit.
        word = PAIRS[i % len(PAIRS)][0]
        body = " ".join([cased(rng, word), w.line(rates=False), w.line(rates=False)])[: per_line - 1]
        parts.append(body.rstrip(" ").ljust(per_line - 1, "a") + "\n")
        w.hits[word] += 1
    text = "".join(parts)
    write(os.path.join(out, "dense.txt"), text + w.text(size - len(text), "\n", rates=False))


CASES = {"tree": case_tree, "small": case_small, "many": case_many, "noeol": case_noeol, "dense": case_dense}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("outdir")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--scale", type=float, default=1.0, help="shrink or grow the case")
    args = parser.parse_args()
    if os.path.exists(args.outdir) and os.listdir(args.outdir):
        sys.exit(f"{args.outdir} is not empty")
    rng = random.Random(f"{args.case}/{args.seed}")
    w = Writer(rng, make_line_pool(rng, make_vocabulary(rng)))
    CASES[args.case](args.outdir, rng, w, args.scale)
    print(" ".join(f"{word}={n}" for word, n in w.hits.items()))


if __name__ == "__main__":
    main()
