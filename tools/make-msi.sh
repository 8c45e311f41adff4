#!/usr/bin/env bash
# tools/make-msi.sh <stage> <version> <output.msi>
# Makes the installer from packaging/tarnwick.wxs and the files in <stage>
# (as tools/package.sh lays them out), for the programs' version
# <major>.<minor>.0.<build>: the MSI's own version is <major>.<minor>.<build>,
# since Windows Installer looks at no more than three fields, and the File
# table carries the programs' version, which wixl leaves empty.
set -euo pipefail
stage=$1
version=$2
output=$(realpath -m "$3")

IFS=. read -r major minor _ build <<<"$version"
[[ "$major.$minor.0.$build" == "$version" && "$build" =~ ^[0-9]+$ ]] || {
  echo "make-msi: $version is not <major>.<minor>.0.<build>" >&2
  exit 1
}

rm -f "$output"
# wixl finds the files it packs relative to the working directory.
(cd "$stage" && wixl --arch x64 --define Version="$major.$minor.$build" \
  --define NextVersion="$major.$minor.$((build + 1))" --output "$output" tarnwick.wxs)
msibuild "$output" -q "UPDATE \`File\` SET \`Version\` = '$version', \`Language\` = '1033'
  WHERE \`File\` = 'TarnwickExe' OR \`File\` = 'TarnwickCliExe' OR \`File\` = 'TarnwickAnalyzeExe'"
