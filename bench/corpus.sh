# Sourced by the bench scripts: the corpus `gen_corpus.py` makes for a case,
# generated once under $work/corpus and kept for later runs.
# Usage: corpus_case NAME   (needs $here, $work, $scale; sets $case)
corpus_case() {
  case=$1
  [ "$scale" != 1 ] && case="$1-$scale"
  if [ ! -d "$work/corpus/$case" ]; then
    echo "generating $case ..." >&2
    mkdir -p "$work/corpus"
    rm -rf "$work/corpus/$case.partial"
    python3 "$here/gen_corpus.py" --scale "$scale" "$1" "$work/corpus/$case.partial" \
      >"$work/corpus/$case.hits"
    mv "$work/corpus/$case.partial" "$work/corpus/$case"
  fi
}
