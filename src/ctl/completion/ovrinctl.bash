# bash completion for ovrinctl
_ovrinctl()
{
    local cur prev words cword
    _init_completion || return

    local commands="status start stop mode switch-account gpus hardware accounts income workload tasks network env watch serve-metrics"
    local common="--json --timeout --node --console --help"
    local cmd="" i
    for ((i = 1; i < cword; i++)); do
        case "${words[i]}" in
            --timeout|--node|--console|--days|--listen|--max-probes|--allow-target|--allow-targets-file|--interval|--stall-after|--gpu-temp-max|--hold|--exec) ((i++)) ;;
            -*) ;;
            *) cmd="${words[i]}"; break ;;
        esac
    done

    case "$prev" in
        --timeout|--days|--max-probes|--allow-target|--interval|--stall-after|--gpu-temp-max|--hold) return ;;
        --exec) COMPREPLY=($(compgen -c -- "$cur")); return ;;
        --allow-targets-file) _filedir; return ;;
        --node|--console) COMPREPLY=($(compgen -W "http://127.0.0.1: https://" -- "$cur")); compopt -o nospace; return ;;
        --listen) COMPREPLY=($(compgen -W "127.0.0.1:9877 [::1]:9877" -- "$cur")); return ;;
    esac

    if [[ -z "$cmd" ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version $common" -- "$cur"))
        return
    fi

    local opts="$common"
    case "$cmd" in
        status|switch-account|accounts|tasks) opts="$common --full" ;;
        watch) opts="--interval --stall-after --gpu-temp-max --hold --exec --no-desktop --timeout --node --console --full --help" ;;
        workload) opts="$common --days" ;;
        env) opts="--json --timeout --help" ;;
        serve-metrics) opts="--listen --max-probes --allow-target --allow-targets-file --allow-any-target --timeout --node --console --full --help" ;;
    esac
    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
        return
    fi
    case "$cmd" in
        mode) [[ "$prev" == mode ]] && COMPREPLY=($(compgen -W "1 2 3" -- "$cur")) ;;
        env) [[ "$prev" == env ]] && COMPREPLY=($(compgen -W "show set-node set-console reset" -- "$cur")) ;;
    esac
}
complete -F _ovrinctl ovrinctl
