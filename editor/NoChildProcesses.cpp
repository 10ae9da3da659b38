// The plug-in and the standalone program start no other process. JUCE 7.0.5 on Linux starts some when
// its first window opens wherever no XSETTINGS manager answers (a bare X server, many lighter
// desktops): gsettings, and dconf where installed, to ask for the dark theme and the display scale.
// The editor needs neither: it draws in its own colours, and the desktops that scale their windows say
// so through XSETTINGS. A fork, though, turns every page of the process copy-on-write, and the audio
// thread of every instance in it then takes a page fault for each page it writes, for as long as it
// takes to write them all.
//
// The plug-in's and the program's links send JUCE's calls of fork() here (ld --wrap=fork, see
// CMakeLists.txt), where they fail as a fork can: JUCE then takes the light theme and the scale from
// the display's resolution, as it does where gsettings is missing. Tests and benchmarks link without
// the wrap.
#include <cerrno>
#include <sys/types.h>

extern "C" pid_t __wrap_fork();

extern "C" pid_t __wrap_fork()
{
    errno = ENOSYS;
    return -1;
}
