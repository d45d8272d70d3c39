#!/usr/bin/env bash
# Runs every script that the README and the pages under docs/ name, the way they name
# it: scripts/<name>.sh from the top of the tree, with no bash in front, asking for its
# --help. Where the tree is a git checkout, git must hold each as executable, so that a
# fresh clone runs it too.
# Run as: scripts_check.sh <source tree>
set -euo pipefail
cd "$1"

mapfile -t scripts < <(grep -rohE '\bscripts/[a-z-]+\.sh\b' README.md docs | LC_ALL=C sort -u)
if ((${#scripts[@]} == 0)); then
    echo "FAIL: the README and docs/ name no script"
    exit 1
fi

in_git=false
git rev-parse --is-inside-work-tree >/dev/null 2>&1 && in_git=true

failures=0
for script in "${scripts[@]}"; do
    if $in_git; then
        mode=$(git ls-files --stage -- "$script" | cut -d ' ' -f 1)
        if [[ $mode != 100755 ]]; then
            echo "FAIL: git holds $script with mode '${mode:-none}', not 100755"
            failures=$((failures + 1))
        fi
    fi
    status=0
    help=$("$script" --help 2>&1) || status=$?
    if ((status != 0)) || [[ -z $help ]]; then
        echo "FAIL: '$script --help' ended with status $status: $help"
        failures=$((failures + 1))
    fi
done
((failures == 0)) && echo "every script runs as the README runs it: ${scripts[*]}"
exit $((failures > 0))
