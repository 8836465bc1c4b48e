# vrek_add_test(NAME tst_x SOURCES a.cpp LIBS lib... [SERIAL] [RESOURCE_LOCK name] [TIMEOUT s] [LABELS l...]
#     [ENV K=V...] [FONT name] [FONTS name...] [DESKTOPS manager@WxH[@scale][@font-name]...])
# One QtTest executable per unit, registered with CTest. Widgets run offscreen and SDL plays into the
# dummy driver unless a test asks for another one. SERIAL: the test measures wall-clock figures and runs alone.
# DESKTOPS: a test of real windows (under Xvfb) runs once per window manager and screen size given, as
# tst_x@openbox-1920x1080 ... (a manager alone, tst_x@xfwm4, for a test whose screens are its own); the test
# reads them from TAVI_TEST_WM and TAVI_TEST_SCREEN. A third part names the desktop's scale (TAVI_TEST_SCALE:
# "dpi120", "qt1.5" ...), as tst_x@openbox-1920x1080-dpi120.
# FONT: the desktop's default font for every run of the test (one of VREK_TEST_FONTS); a desktop's last part
# "font-<name>" gives another for that run, as tst_x@openbox-1366x768-noto. A fontconfig file of the test's own
# (FONTCONFIG_FILE) puts the family first for the generic families and for any family not installed, as a desktop
# that prefers it; TAVI_TEST_FONT names the family, so that the test can tell that it is the desktop's. FONTS: a test
# without desktops runs again with each font named, as tst_x@noto.
set(VREK_TEST_FONTS microhei "WenQuanYi Micro Hei" zenhei "WenQuanYi Zen Hei" noto "Noto Sans CJK SC"
    uming "AR PL UMing CN")
set(VREK_TEST_TIMEOUT_SCALE 1 CACHE STRING "Each test's time limit is multiplied by this (emulated runs)")
# What a desktop session puts in the environment of a terminal, and what would change what a test sees: its input
# method (fcitx5's Qt module filters every key), its Qt theme (KDE's brings its own file dialog, fonts and icons),
# its scale, its logging rules and message pattern, its display and session manager. The tests make their own
# desktops; run from a KDE terminal with fcitx5 or from a bare console, they see the same one.
set(VREK_TEST_SESSION_VARIABLES
    QT_IM_MODULE XMODIFIERS GTK_IM_MODULE SDL_IM_MODULE CLUTTER_IM_MODULE
    QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
    QT_ENABLE_HIGHDPI_SCALING QT_SCALE_FACTOR_ROUNDING_POLICY QT_FONT_DPI QT_DEVICE_PIXEL_RATIO QT_USE_PHYSICAL_DPI
    QT_LOGGING_RULES QT_MESSAGE_PATTERN QT_FATAL_WARNINGS QT_ACCESSIBILITY QT_LINUX_ACCESSIBILITY_ALWAYS_ON
    XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION KDE_FULL_SESSION KDE_SESSION_VERSION
    GNOME_DESKTOP_SESSION_ID GDK_SCALE GDK_DPI_SCALE GDK_BACKEND GTK_THEME
    DISPLAY WAYLAND_DISPLAY SESSION_MANAGER LANGUAGE)

# The session's variables unset for a test, but for those its own environment (ENV) sets.
function(vrek_test_environment_modification env out)
    set(modification)
    foreach(variable ${VREK_TEST_SESSION_VARIABLES})
        if(NOT "${env}" MATCHES "(^|;)${variable}=")
            list(APPEND modification "${variable}=unset:")
        endif()
    endforeach()
    set(${out} "${modification}" PARENT_SCOPE)
endfunction()

function(vrek_add_test)
    cmake_parse_arguments(T "SERIAL" "NAME;TIMEOUT;FONT" "SOURCES;LIBS;RESOURCE_LOCK;LABELS;ENV;DESKTOPS;FONTS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt5::Test testsupport ${T_LIBS})
    if(T_DESKTOPS)
        foreach(desktop ${T_DESKTOPS})
            string(REPLACE "@" ";" parts "${desktop}")
            set(font "${T_FONT}")
            set(suffix "")
            list(GET parts -1 last)
            if(last MATCHES "^font-(.+)$")
                set(font "${CMAKE_MATCH_1}")
                set(suffix "-${font}")
                list(REMOVE_AT parts -1)
            endif()
            _vrek_desktop_font("${font}" font_env)
            list(GET parts 0 manager)
            list(LENGTH parts count)
            if(count GREATER 2)
                list(GET parts 1 screen)
                list(GET parts 2 scale)
                _vrek_register_test(${T_NAME}@${manager}-${screen}-${scale}${suffix} ${T_NAME}
                    "TAVI_TEST_WM=${manager};TAVI_TEST_SCREEN=${screen};TAVI_TEST_SCALE=${scale};${T_ENV};${font_env}")
            elseif(count GREATER 1)
                list(GET parts 1 screen)
                _vrek_register_test(${T_NAME}@${manager}-${screen}${suffix} ${T_NAME}
                    "TAVI_TEST_WM=${manager};TAVI_TEST_SCREEN=${screen};${T_ENV};${font_env}")
            else()
                _vrek_register_test(${T_NAME}@${manager}${suffix} ${T_NAME}
                    "TAVI_TEST_WM=${manager};${T_ENV};${font_env}")
            endif()
        endforeach()
    else()
        _vrek_desktop_font("${T_FONT}" font_env)
        _vrek_register_test(${T_NAME} ${T_NAME} "${T_ENV};${font_env}")
        foreach(font ${T_FONTS})
            _vrek_desktop_font("${font}" font_env)
            _vrek_register_test(${T_NAME}@${font} ${T_NAME} "${T_ENV};${font_env}")
        endforeach()
    endif()
endfunction()

function(_vrek_desktop_font name out)
    set(${out} "" PARENT_SCOPE)
    if(NOT name)
        return()
    endif()
    list(FIND VREK_TEST_FONTS "${name}" index)
    if(index LESS 0)
        message(FATAL_ERROR "No test font named ${name}: VREK_TEST_FONTS has them")
    endif()
    math(EXPR index "${index} + 1")
    list(GET VREK_TEST_FONTS ${index} family)
    set(file "${CMAKE_BINARY_DIR}/tests/fonts/${name}.conf")
    # Written only when it changes, so that a configure run leaves it as it was.
    file(CONFIGURE OUTPUT "${file}" @ONLY CONTENT [[<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<!-- A desktop that prefers @family@: first for sans-serif, which fontconfig adds to every request, so also for
     every family not installed. -->
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
  <match target="pattern">
    <test name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend" binding="strong"><string>@family@</string></edit>
  </match>
</fontconfig>
]])
    set(${out} "FONTCONFIG_FILE=${file};TAVI_TEST_FONT=${family}" PARENT_SCOPE)
endfunction()

function(_vrek_register_test name executable env)
    add_test(NAME ${name} COMMAND ${executable})
    set(T_NAME ${name})
    set(T_ENV ${env})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    # An emulated run (scripts/cross-arm64.sh) gives each test a multiple of its time.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${VREK_TEST_TIMEOUT_SCALE}")
    vrek_test_environment_modification("${T_ENV}" modification)
    # A test given longer starts earlier (ctest runs the costliest first when it has no timings of its own, as in a
    # fresh clone), so that a run does not end waiting on a long test started last.
    set_tests_properties(${T_NAME} PROPERTIES
        TIMEOUT ${T_TIMEOUT}
        COST ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;LC_ALL=C.UTF-8;${T_ENV}"
        ENVIRONMENT_MODIFICATION "${modification}")
    if(T_SERIAL)
        set_tests_properties(${T_NAME} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(T_RESOURCE_LOCK)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
    endif()
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()
