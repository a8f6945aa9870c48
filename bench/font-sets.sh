#!/bin/sh
# The page hold bench's font sets of desktops with many fonts (bench/setup.sh runs it), each a font
# configuration of its own (the machine's own fonts are not changed): Debian font packages fetched with
# apt-get download into fontpkgs/, unpacked with dpkg-deb -x, and one fontconfig file per set
# (fc-<set>/fonts.conf, its cache in fc-<set>/cache): rich (some 300 families, no font for Devanagari,
# Sinhala, Khmer, Thai, CJK or emoji), noto (every script, emoji in colour), richnoto (both) and big
# (richnoto without Sinhala).
#     font-sets.sh FOLDER
set -e
here=$(mkdir -p "${1:?usage: font-sets.sh FOLDER}" && cd "$1" && pwd); cd "$here"
RICH="fonts-texgyre fonts-dejavu-extra fonts-liberation fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
 fonts-ebgaramond fonts-cantarell fonts-lmodern fonts-cmu fonts-linuxlibertine fonts-open-sans fonts-roboto-unhinted fonts-lato
 fonts-adf-accanthis fonts-adf-baskervald fonts-adf-berenis fonts-adf-gillius fonts-adf-ikarius fonts-adf-irianis fonts-adf-libris
 fonts-adf-mekanus fonts-adf-oldania fonts-adf-romande fonts-adf-switzera fonts-adf-tribun fonts-adf-universalis fonts-adf-verana
 fonts-mathjax fonts-stix fonts-junicode fonts-sil-gentiumplus fonts-sil-charis fonts-sil-andika fonts-hack fonts-inconsolata
 fonts-firacode fonts-oflb-asana-math fonts-urw-base35 fonts-comic-neue fonts-league-spartan fonts-croscore fonts-jetbrains-mono
 fonts-yanone-kaffeesatz fonts-go fonts-font-awesome fonts-breip fonts-isabella fonts-f500 fonts-dustin fonts-femkeklaver
 fonts-radisnoir fonts-rufscript fonts-sixtyfour fonts-tomsontalks fonts-uralic"
NOTO="fonts-noto-core fonts-noto-ui-core fonts-noto-cjk fonts-noto-color-emoji"
mkdir -p fontpkgs fonts-rich fonts-noto fonts-emoji
(cd fontpkgs && for p in $RICH $NOTO; do ls ${p}_*.deb >/dev/null 2>&1 || apt-get download $p >/dev/null 2>&1 || echo "not available: $p"; done)
for p in $RICH; do dpkg-deb -x fontpkgs/${p}_*.deb fonts-rich; done
for p in $NOTO; do dpkg-deb -x fontpkgs/${p}_*.deb fonts-noto; done
dpkg-deb -x fontpkgs/fonts-noto-color-emoji_*.deb fonts-emoji
mkcfg() { # name extra-xml dirs...
  n=$1; x=$2; shift 2; mkdir -p fc-$n/cache
  { echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd"><fontconfig><dir>/usr/share/fonts</dir>'
    for d in "$@"; do echo "<dir>$here/$d</dir>"; done
    echo "$x<include ignore_missing=\"yes\">/etc/fonts/conf.d</include><cachedir>$here/fc-$n/cache</cachedir></fontconfig>"; } > fc-$n/fonts.conf; }
R="fonts-rich/usr/share/fonts fonts-rich/usr/share/texmf"
mkcfg rich "" $R
mkcfg noto "" fonts-noto/usr/share/fonts
mkcfg richnoto "" fonts-noto/usr/share/fonts $R
mkcfg big "<selectfont><rejectfont><glob>*Sinhala*</glob></rejectfont></selectfont>" fonts-noto/usr/share/fonts $R
mkcfg emoji "" fonts-emoji/usr/share/fonts
for n in rich noto richnoto big emoji; do printf "%s: " $n; FONTCONFIG_FILE=$here/fc-$n/fonts.conf fc-list : family | sort -u | wc -l; done
