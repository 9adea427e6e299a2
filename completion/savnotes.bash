# Bash completion for savnotes: its options, directories for -C, "csv" for
# --export and --import and then files for the import, and the current month
# for --month.
_savnotes() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  # An option's value given after "=" completes as the value itself.
  if [[ "$cur" == --*=* ]]; then
    prev="${cur%%=*}"
    cur="${cur#*=}"
  fi

  case "$prev" in
    -C)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --export | --import)
      COMPREPLY=($(compgen -W "csv" -- "$cur"))
      return
      ;;
    --month)
      COMPREPLY=($(compgen -W "$(date +%Y-%m)" -- "$cur"))
      return
      ;;
    --period)
      COMPREPLY=($(compgen -W "1 2 3 4 5 6" -- "$cur"))
      return
      ;;
    csv)
      # The file to import, or - for standard input.
      if [[ $COMP_CWORD -ge 2 && "${COMP_WORDS[COMP_CWORD-2]}" == "--import" ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        return
      fi
      ;;
  esac

  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "-C --check --export --import --month --period --allow-duplicates \
      -h --help --version" -- "$cur"))
  fi
}
complete -F _savnotes savnotes
