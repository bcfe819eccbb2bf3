# Sourced: the one EXIT trap of a script. Each clean-up is said once, where the thing it ends is
# made: `at_exit COMMAND...` adds one, run when the script ends, however it ends, the last added
# first, each whatever the others did; `scratch_folder NAME [TEMPLATE]` makes a new folder (mktemp
# -d, with TEMPLATE when given), puts its path in the variable NAME, and removes it at the end.
# A script that needs a trap of its own on EXIT does not source this.
if [ -z "${at_exit_loaded:-}" ]; then
    at_exit_loaded=1
    at_exit_commands=()
    at_exit() {
        local command
        printf -v command '%q ' "$@"
        at_exit_commands=("$command" "${at_exit_commands[@]}")
    }
    run_at_exit() {
        local command
        for command in "${at_exit_commands[@]}"; do
            eval "$command" || true
        done
    }
    scratch_folder() {
        local folder
        folder=$(mktemp -d ${2:+"$2"})
        printf -v "$1" '%s' "$folder"
        at_exit rm -rf "$folder"
    }
    trap run_at_exit EXIT
fi
