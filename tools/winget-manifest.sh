#!/usr/bin/env bash
# tools/winget-manifest.sh <installer.msi> <download address> <folder>
# Writes the winget manifest of the installer into <folder>, in the
# three-file form winget's package repository takes (version, installer,
# default locale), with the MSI's version, product code and SHA-256.
set -euo pipefail
msi=$1
url=$2
folder=$3

identifier=Tarnwick.Tarnwick
manifest_version=1.6.0
property() { msiinfo export "$msi" Property | tr -d '\r' | awk -F '\t' -v name="$1" '$1 == name { print $2 }'; }
version=$(property ProductVersion)
product_code=$(property ProductCode)
upgrade_code=$(property UpgradeCode)
publisher=$(property Manufacturer)
sha256=$(sha256sum "$msi" | cut -d ' ' -f 1)
[[ -n "$version" && -n "$product_code" && -n "$upgrade_code" && -n "$publisher" ]] || {
  echo "winget-manifest: $msi lacks one of ProductVersion, ProductCode, UpgradeCode, Manufacturer" >&2
  exit 1
}

mkdir -p "$folder"
# What every file starts with: the schema an editor checks it against, and
# the package and version it belongs to.
header() {
  printf '# yaml-language-server: $schema=https://aka.ms/winget-manifest.%s.%s.schema.json\n' "$1" "$manifest_version"
  printf 'PackageIdentifier: %s\nPackageVersion: %s\n' "$identifier" "$version"
}

{
  header version
  printf 'DefaultLocale: en-US\nManifestType: version\nManifestVersion: %s\n' "$manifest_version"
} >"$folder/$identifier.yaml"

{
  header installer
  cat <<YAML
InstallerType: wix
Scope: machine
UpgradeBehavior: install
ProductCode: '$product_code'
Installers:
  - Architecture: x64
    InstallerUrl: '$url'
    InstallerSha256: $sha256
    ProductCode: '$product_code'
    AppsAndFeaturesEntries:
      - DisplayName: Tarnwick
        Publisher: $publisher
        DisplayVersion: $version
        ProductCode: '$product_code'
        UpgradeCode: '$upgrade_code'
ManifestType: installer
ManifestVersion: $manifest_version
YAML
} >"$folder/$identifier.installer.yaml"

{
  header defaultLocale
  cat <<YAML
PackageLocale: en-US
Publisher: $publisher
PackageName: Tarnwick
License: MIT
ShortDescription: Finds and removes files that only take up space, and shows where the disk space went.
Moniker: tarnwick
Tags:
  - cleanup
  - disk-space
ManifestType: defaultLocale
ManifestVersion: $manifest_version
YAML
} >"$folder/$identifier.locale.en-US.yaml"
