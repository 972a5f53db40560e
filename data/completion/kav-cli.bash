# bash completion for kav-cli

_kav_cli() {
  local cur prev words cword
  _init_completion -s || return

  case $prev in
    -p | --pairs | --files-from)
      _filedir
      return
      ;;
    -g | --glob)
      return
      ;;
    --read-only)
      COMPREPLY=($(compgen -W 'ask process skip abort' -- "$cur"))
      return
      ;;
    --encoding)
      COMPREPLY=($(compgen -W 'auto utf-8 utf-16le utf-16be windows-1252' -- "$cur"))
      return
      ;;
    --color)
      COMPREPLY=($(compgen -W 'auto always never' -- "$cur"))
      return
      ;;
    --undo)
      return
      ;;
  esac
  $split && return

  local i
  for ((i = 1; i < cword; i++)); do
    [[ ${words[i]} == -- ]] && break
  done
  if [[ $cur == -* && $i -eq $cword ]]; then
    COMPREPLY=($(compgen -W '-p --pairs -g --glob --files-from -0 --null -R --recurse -i --ignore-case
      -c --case-sensitive -w --word-regexp -W --whole-word -E --regex --hidden --no-ignore
      -n --simulate -Q --confirm --binary --encoding=
      --read-only= -q --quiet -v --verbose --json --diff --color= --no-undo
      --all-or-nothing --undo --runs --forget -h --help --version' -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
    return
  fi
  _filedir
}
complete -F _kav_cli kav-cli
