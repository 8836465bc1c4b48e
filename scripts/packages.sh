# Sourced by the scripts: every Debian package the client, the updater and the tests need, and the check that
# finds them all installed without asking dpkg.

PACKAGES=(
    g++ cmake ninja-build make pkg-config ccache clang libfuzzer-14-dev libclang-rt-14-dev
    qtbase5-dev qtbase5-dev-tools qttools5-dev qttools5-dev-tools libqt5sql5-sqlite libsqlite3-dev libqt5svg5-dev
    libqt5x11extras5-dev
    qtmultimedia5-dev libqt5multimedia5-plugins libqt5webkit5-dev qttranslations5-l10n
    gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev libavdevice-dev libavfilter-dev
    libsdl2-dev libvlc-dev vlc-plugin-base libvlc-bin
    libquazip1-qt5-dev libtinyxml2-dev libqrencode-dev libwebrtc-audio-processing-dev libpulse-dev libasound2-dev
    libsonic-dev
    libxcb1-dev
    xvfb xauth x11-utils openbox imagemagick ffmpeg nginx libnginx-mod-rtmp fonts-wqy-microhei zip unzip
)
# Needed by the tests only: zbar-tools reads QR codes; pulseaudio is a private sound server (null sink, sine
# source) that each test starts itself, and pactl changes its devices while a test runs; the window tests run
# under xfwm4 (alone and with an Xfce panel), metacity, mutter and KDE's kwin (kwin-x11) as well as openbox, and
# those read their settings over a session bus of their own (dbus-daemon); the text-fit tests make each of the Chinese fonts a Debian desktop may
# prefer its default (Noto Sans CJK, WenQuanYi Zen Hei, AR PL UMing) and check that the client's texts still fit;
# the lock's test on GNOME's Wayland session runs gnome-shell headless with Xwayland, and another program there on Qt's
# Wayland platform (qtwayland5), which the client must not take for its own (about 76 packages, 58 MiB, 36 s); the
# test command writes the stacks of a test about to reach its time limit with gdb, its limits read from ctest by jq.
TEST_PACKAGES=(
    zbar-tools pulseaudio pulseaudio-utils xfwm4 xfce4-panel metacity mutter kwin-x11 dbus-daemon
    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
    fonts-noto-cjk fonts-wqy-zenhei fonts-arphic-uming
    gnome-shell xwayland
    gdb jq
)
# A library, not a tool: loaded by the tests' Wayland program and, where it would take it, by the client.
PACKAGES+=("${TEST_PACKAGES[@]}" qtwayland5)
# A desktop session's rows of the window tests bring that desktop's Qt theme (KDE Plasma's with Breeze, GTK's) and
# KDE's Chinese input method (fcitx5 with pinyin and its Qt module).
TEST_PACKAGES+=(plasma-integration qt5-gtk-platformtheme fcitx5 fcitx5-pinyin fcitx5-frontend-qt5)
PACKAGES+=(plasma-integration qt5-gtk-platformtheme fcitx5 fcitx5-pinyin fcitx5-frontend-qt5)

# A check that found everything leaves a stamp with the list; while dpkg has changed nothing since, and the list
# is the same, there is nothing to ask.
stamp=${XDG_CACHE_HOME:-$HOME/.cache}/tavi-install-deps.ok
list="${PACKAGES[*]}"
# Builtins only: the run script makes this check at every start.
packages_checked() {
    local line=
    [ "$stamp" -nt /var/lib/dpkg/status ] && read -r line <"$stamp" 2>/dev/null && [ "$line" = "$list" ]
}

