#!/bin/sh
# Re-renders every PNG, the favicon and the bundle icons from the SVG sources in src/.
# Needs rsvg-convert (librsvg2-bin) and python3. Run by hand after editing a source:
#   sh resources/render.sh
set -eu
cd "$(dirname "$0")"

r() { # r <source name> <width> <height> <output>
    mkdir -p "$(dirname "$4")"
    rsvg-convert -w "$2" -h "$3" "src/$1.svg" -o "$4"
}

# side menu
for n in workitem dashboard account hardware settings; do
    r "menu_$n" 80 80 "images/menu/$n.png"
done

# screen pictures
r gpus_working 64 64 images/gpus_working.png
r accountBg1 1184 576 images/accountBg1.png
r logo-white 1438 500 images/logo-white.png
r checkLogo 80 80 images/checkLogo.png
r cpu_icon1 64 64 images/cpu_icon1.png
r cpu_icon2 64 64 images/cpu_icon2.png
r cpu_icon4 64 64 images/cpu_icon4.png
r battery 64 64 images/battery.png
r disk 368 368 images/disk.png
r memory 96 96 images/memory.png
r lightning 36 36 images/lightning.png
r document 64 64 images/document.png
r plus_circle 64 64 images/plus_circle.png
r empty_tray 64 41 images/empty_tray.png
r backdrop 1422 800 images/backdrop.png

# app icon: a bolder drawing for the small sizes, a hub-only one for 16 px
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
r app_icon_tiny 16 16 "$tmp/16.png"
for s in 24 32 48; do r app_icon_small "$s" "$s" "$tmp/$s.png"; done
for s in 64 128 256 512; do r app_icon "$s" "$s" "$tmp/$s.png"; done

cp "$tmp/32.png" icons/32x32.png
cp "$tmp/128.png" icons/128x128.png
cp "$tmp/256.png" icons/128x128@2x.png

python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]

def png(size):
    with open(f"{tmp}/{size}.png", "rb") as f:
        return f.read()

def write_ico(path, sizes):
    # ICONDIR + one ICONDIRENTRY per image; every image is stored as PNG
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        dim = 0 if s >= 256 else s
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))

def write_icns(path, entries):
    # 'icns' container: each element is a type code, its length (header included) and a PNG
    body = b"".join(code + struct.pack(">I", 8 + len(png(s))) + png(s) for code, s in entries)
    with open(path, "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)

write_ico("favicon.ico", [16, 32, 48])
write_ico("icons/icon.ico", [16, 24, 32, 48, 64, 128, 256])
write_icns("icons/icon.icns", [(b"ic07", 128), (b"ic08", 256), (b"ic09", 512)])
PY
