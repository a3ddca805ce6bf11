#!/usr/bin/env bash
# Fails when a text marked in the sources has no finished translation in a catalog of po/, or a
# catalog does not compile cleanly. Usage: check-translations.sh SOURCE_DIR
set -euo pipefail
src=${1:-.}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$src"
git_files() { find src tools -name '*.cpp' -o -name '*.h' | LC_ALL=C sort; }
xgettext --from-code=UTF-8 --language=C++ --keyword=Tr --keyword=TrNoop --keyword=TrPlural:1,2 --keyword=TrContext:1c,2 \
  --add-comments=TRANSLATORS --package-name=agendix -o "$tmp/agendix.pot" $(git_files)
status=0
while read -r lang; do
  [ -z "$lang" ] && continue
  po=po/$lang.po
  msgfmt --check -o /dev/null "$po" || status=1
  stats=$(LC_ALL=C msgfmt --statistics -o /dev/null "$po" 2>&1)
  echo "$lang: $stats"
  case "$stats" in *fuzzy*|*untranslated*) echo "$po: fuzzy or untranslated texts" >&2; status=1 ;; esac
  [ -s "$tmp/agendix.pot" ] && { msgcmp "$po" "$tmp/agendix.pot" || status=1; }
done < po/LINGUAS
exit $status
