# bash completion for orvalis-cli
# Option names, the fixed values of --format, --heights and --normal-convention, and
# folders for --out.
# Needs nothing beyond bash itself, so it works with or without bash-completion.

_orvalis_cli() {
    local current=${COMP_WORDS[COMP_CWORD]}
    local previous=
    ((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    case $previous in
        -f | --format)
            mapfile -t COMPREPLY < <(compgen -W 'bmp png' -- "$current")
            return
            ;;
        --heights)
            mapfile -t COMPREPLY < <(compgen -W 'pfm png16 r16 exr' -- "$current")
            return
            ;;
        --normal-convention)
            mapfile -t COMPREPLY < <(compgen -W 'gl dx' -- "$current")
            return
            ;;
        -o | --out)
            compopt -o filenames 2>/dev/null || :
            mapfile -t COMPREPLY < <(compgen -d -- "$current")
            return
            ;;
        -s | --seed | -n | --count | --first | --size | --scale | --background | -j | --jobs | \
            --river-width | --height-scale | --tiles)
            # A number or a colour: nothing to offer.
            return
            ;;
    esac

    if [[ $current == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '-s --seed -n --count --first -o --out
            -f --format --heights --size --scale --masks --river-width --splat --normals
            --height-scale --normal-convention --tiles --json --background -j --jobs
            -q --quiet -h --help --help-all -v --version' -- "$current")
    fi
}

complete -F _orvalis_cli orvalis-cli
