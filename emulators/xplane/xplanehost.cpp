// The X-Plane host stand-in: loads the plug-in like X-Plane does and runs its
// entry points and flight loop on its main thread, the one "X-Plane thread";
// control commands come one per line over a local TCP port (see `help`).
// Plain C++ with no Qt, since the plug-in builds its own Qt application.
#include "emulators/xplane/XplmHost.h"
#include "plugin/xplane/XplmApi.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char *const Usage =
    "usage: xplanehost --plugin FILE [--root DIR] [--control PORT] [--manual]\n"
    "  --plugin FILE   the plug-in to load (VePluginXP11.xpl)\n"
    "  --root DIR      X-Plane's folder, the working folder of the plug-in (created when missing)\n"
    "  --control PORT  local control port (default 6810; 0 picks a free one)\n"
    "  --manual        flight loops run only on \"run N\"\n";

const char *const Help =
    "dataref add NAME TYPES [ro] [len=N]   TYPES: int float double int_array float_array data, joined by |\n"
    "dataref set NAME[I] VALUE | dataref get NAME[I] | dataref bytes NAME [HEX] | dataref info NAME\n"
    "  (a dataref whose own name ends in [I] is that scalar)\n"
    "command add NAME | command info NAME  (finds, begins, ends, onces, held)\n"
    "command hook NAME DATAREF VALUE       running NAME sets the scalar DATAREF to VALUE\n"
    "run N | manual 0|1 | status | calls [--clear] | enable | disable | callback | message FROM ID | quit";

using StartFn = int (*)(char *, char *, char *);
using VoidFn = void (*)();
using EnableFn = int (*)();
using MessageFn = void (*)(int, int, void *);

// Entry points filled in by loadPlugin, which fails unless all five are found, so later calls do
// not check them for null.
struct Plugin
{
    StartFn start = nullptr;
    EnableFn enable = nullptr;
    VoidFn disable = nullptr;
    VoidFn stop = nullptr;
    MessageFn message = nullptr;
};

// Set only by the SIGINT and SIGTERM handlers; serve checks it on every round.
volatile std::sig_atomic_t stopSignal = 0;

// State shared by the control commands and the serve loop; nextPass is when the next automatic
// flight-loop pass is due.
struct Host
{
    Plugin plugin;
    bool enabled = false;
    bool manual = false;
    bool quit = false;
    Clock::time_point nextPass = Clock::now();
};

// Flushes after every line, so a reader on a pipe sees each line as soon as it is said.
void say(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Counts the entries of /proc/self/task, one per thread of this process on Linux; the count is 0
// when the folder cannot be read.
int threadCount()
{
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

std::string number(double value)
{
    return XplmHost::valueText(value);
}

std::string number(float value)
{
    return XplmHost::valueText(value, true);
}

// "name[3]" -> name and 3; plain "name" -> index -1.
void splitIndex(const std::string &text, std::string *name, int *index)
{
    // Uses the last '[' and needs at least one character between the brackets: "name[3]" gives
    // "name" and 3, while "name[]" stays whole with -1. atoi stops at the first non-digit, so
    // "name[x]" gives index 0.
    const size_t open = text.rfind('[');
    if (open != std::string::npos && text.back() == ']' && open + 2 < text.size()) {
        *name = text.substr(0, open);
        *index = std::atoi(text.substr(open + 1).c_str());
    } else {
        *name = text;
        *index = -1;
    }
}

// Appends two hex digits per byte to bytes, so "0aff" gives 0x0a and 0xff; text of odd length is
// refused.
bool parseHex(const std::string &text, std::vector<unsigned char> *bytes)
{
    if (text.size() % 2)
        return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char *end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end)
            return false;
        bytes->push_back((unsigned char)value);
    }
    return true;
}

// Only a return value of 1 counts as enabled. Resetting nextPass makes the first automatic pass
// due at once.
void enable(Host &host, std::vector<std::string> &out)
{
    if (host.enabled) {
        out.push_back("already enabled");
        return;
    }
    const int result = host.plugin.enable();
    host.enabled = result == 1;
    host.nextPass = Clock::now();
    out.push_back("XPluginEnable " + std::to_string(result));
}

// Times the plug-in's disable call in milliseconds; that figure is what the controller sees.
void disable(Host &host, std::vector<std::string> &out)
{
    if (!host.enabled) {
        out.push_back("not enabled");
        return;
    }
    const auto begin = Clock::now();
    host.plugin.disable();
    host.enabled = false;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    out.push_back("XPluginDisable in " + std::to_string(ms) + " ms");
}

// One control command; false with an error text.
bool dataRefCommand(const std::vector<std::string> &w, std::vector<std::string> &out, std::string &error)
{
    // verb is empty when only "dataref" was sent, which falls through to the usage error.
    const std::string verb = w.size() > 1 ? w[1] : "";
    // Words other than "ro" and "len=N" are ignored. A len that does not parse becomes 0, and a
    // negative one makes addDataRef refuse.
    if (verb == "add" && w.size() >= 4) {
        const int types = XplmHost::parseTypes(w[3]);
        bool writable = true;
        int length = 0;
        for (size_t i = 4; i < w.size(); ++i) {
            if (w[i] == "ro")
                writable = false;
            else if (w[i].rfind("len=", 0) == 0)
                length = std::atoi(w[i].c_str() + 4);
        }
        if (!types || !XplmHost::addDataRef(w[2], types, writable, length)) {
            error = "bad dataref";
            return false;
        }
        return true;
    }
    std::string name;
    int index = -1;
    // Filled for the full word. A name that exists with types of its own is used as it is;
    // otherwise a trailing [I] is split off as an element index.
    XplmHost::DataRefInfo whole;
    // A name with brackets of its own ("sim/weather/cloud_type[0]") is a scalar.
    if (w.size() >= 3 && !(XplmHost::dataRefInfo(w[2], &whole) && whole.types))
        splitIndex(w[2], &name, &index);
    else if (w.size() >= 3)
        name = w[2];
    if (verb == "set" && w.size() == 4) {
        char *end = nullptr;
        const double value = std::strtod(w[3].c_str(), &end);
        // The whole word must parse as a number; index decides between the scalar and one element.
        const bool ok = !*end && (index < 0 ? XplmHost::setScalar(name, value) : XplmHost::setElement(name, index, value));
        if (!ok)
            error = "no such dataref or element, or not a number";
        return ok;
    }
    if (verb == "get" && w.size() == 3) {
        double value = 0;
        const bool ok = index < 0 ? XplmHost::scalar(name, &value) : XplmHost::element(name, index, &value);
        if (!ok) {
            error = "no such dataref or element";
            return false;
        }
        XplmHost::DataRefInfo info;
        XplmHost::dataRefInfo(name, &info);
        // Doubles, ints, int arrays and data print with 15 digits, floats and float arrays at
        // float precision; int values print without a fraction.
        const bool wide = info.types & (XplmTypeDouble | XplmTypeInt | XplmTypeIntArray | XplmTypeData);
        out.push_back(wide ? number(value) : number(float(value)));
        return true;
    }
    if (verb == "bytes" && (w.size() == 3 || w.size() == 4)) {
        std::vector<unsigned char> bytes;
        if (w.size() == 4) {
            if (!parseHex(w[3], &bytes) || !XplmHost::setBytes(name, bytes)) {
                error = "no such dataref, bad hex or too long";
                return false;
            }
            return true;
        }
        if (!XplmHost::bytes(name, &bytes)) {
            error = "no such dataref";
            return false;
        }
        std::string hex;
        char pair[3];
        // Lowercase, two digits per byte, with no separators; empty data prints an empty line.
        for (unsigned char byte : bytes) {
            std::snprintf(pair, sizeof pair, "%02x", byte);
            hex += pair;
        }
        out.push_back(hex);
        return true;
    }
    if (verb == "info" && w.size() == 3) {
        XplmHost::DataRefInfo info;
        if (!XplmHost::dataRefInfo(name, &info)) {
            error = "no such dataref";
            return false;
        }
        // writable prints as 0 or 1.
        out.push_back("types " + XplmHost::typesText(info.types) + " writable " + std::to_string(info.writable)
                      + " length " + std::to_string(info.length) + " finds " + std::to_string(info.finds)
                      + " reads " + std::to_string(info.reads) + " writes " + std::to_string(info.writes)
                      + " refused " + std::to_string(info.refused) + " misuse " + std::to_string(info.misuse));
        return true;
    }
    error = "usage: dataref add|set|get|bytes|info ...";
    return false;
}

bool commandCommand(const std::vector<std::string> &w, std::vector<std::string> &out, std::string &error)
{
    if (w.size() == 3 && w[1] == "add") {
        if (!XplmHost::addCommand(w[2]))
            error = "bad command name";
        // error stays empty on success, so it also serves as the result.
        return error.empty();
    }
    if (w.size() == 5 && w[1] == "hook") {
        char *end = nullptr;
        const double value = std::strtod(w[4].c_str(), &end);
        if (*end || !XplmHost::addCommandHook(w[2], w[3], value))
            error = "bad hook";
        return error.empty();
    }
    if (w.size() == 3 && w[1] == "info") {
        XplmHost::CommandInfo info;
        if (!XplmHost::commandInfo(w[2], &info)) {
            error = "no such command";
            return false;
        }
        out.push_back("finds " + std::to_string(info.finds) + " begins " + std::to_string(info.begins) + " ends "
                      + std::to_string(info.ends) + " onces " + std::to_string(info.onces) + " held "
                      + std::to_string(info.held));
        return true;
    }
    error = "usage: command add|info NAME | command hook NAME DATAREF VALUE";
    return false;
}

// Dispatches one split line; w is never empty because serve skips blank lines. A known verb with
// the wrong number of words ends up as "unknown command".
bool control(Host &host, const std::vector<std::string> &w, std::vector<std::string> &out, std::string &error)
{
    const std::string &verb = w[0];
    if (verb == "help") {
        out.push_back(Help);
    } else if (verb == "dataref") {
        return dataRefCommand(w, out, error);
    } else if (verb == "command") {
        return commandCommand(w, out, error);
    } else if (verb == "run" && w.size() == 2) {
        // A negative count runs nothing. The passes run here on the host thread, and the reply
        // reports the total passes since start, not this call's count.
        XplmHost::runFlightLoop(std::max(0, std::atoi(w[1].c_str())));
        out.push_back("passes " + std::to_string(XplmHost::passes()));
    } else if (verb == "manual" && w.size() == 2) {
        // Any value other than "1" turns manual mode off; resetting nextPass makes a pass due at
        // once.
        host.manual = w[1] == "1";
        host.nextPass = Clock::now();
    } else if (verb == "status") {
        const XplmHost::CallbackInfo callbacks = XplmHost::callbacks();
        out.push_back("enabled " + std::to_string(host.enabled));
        out.push_back("manual " + std::to_string(host.manual));
        out.push_back("callbacks " + std::to_string(callbacks.registered));
        out.push_back("interval " + number(callbacks.interval));
        out.push_back(std::string("refcon ") + (callbacks.refconNull ? "null" : "set"));
        out.push_back("returned " + number(callbacks.lastReturned));
        out.push_back("passes " + std::to_string(XplmHost::passes()));
        out.push_back("offthread " + std::to_string(XplmHost::offThreadCalls()));
        out.push_back("placements " + std::to_string(XplmHost::placementCount()));
        out.push_back("threads " + std::to_string(threadCount()));
    } else if (verb == "calls") {
        if (w.size() == 2 && w[1] == "--clear") {
            XplmHost::clearCallLog();
        } else {
            for (const std::string &line : XplmHost::callLog())
                out.push_back(line);
        }
    } else if (verb == "enable") {
        enable(host, out);
    } else if (verb == "disable") {
        disable(host, out);
    } else if (verb == "callback") {
        float returned = 0;
        if (!XplmHost::callLastCallback(&returned)) {
            error = "no callback was ever registered";
            return false;
        }
        out.push_back("returned " + number(returned));
    } else if (verb == "message" && w.size() == 3) {
        // The message's parameter is always null.
        host.plugin.message(std::atoi(w[1].c_str()), std::atoi(w[2].c_str()), nullptr);
    } else if (verb == "quit") {
        // Only ends the serve loop after the current round; this line still gets its "ok", and the
        // rest of the same batch still runs.
        host.quit = true;
    } else {
        error = "unknown command (try help)";
        return false;
    }
    return true;
}

// Splits on any whitespace, so runs of spaces collapse.
std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> result;
    std::string word;
    while (in >> word)
        result.push_back(word);
    return result;
}

// Sends every line with its newline. MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; on a
// send error the rest of the answer is dropped.
void answer(int fd, const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + '\n';
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

// Binds to loopback only, and port 0 lets the kernel choose. SO_REUSEADDR lets a restarted host
// bind the same port at once.
int listenOn(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads back the port actually bound, which is the one to report when --control 0 was given.
int boundPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

bool loadPlugin(const std::string &file, Plugin &plugin)
{
    // Never unloaded, as X-Plane does not unload a running plug-in.
    void *library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves every symbol at load, so a plug-in that needs an X-Plane function this
    // process lacks fails here and not in the middle of a run.
    if (!library) {
        std::fprintf(stderr, "xplanehost: cannot load %s: %s\n", file.c_str(), ::dlerror());
        return false;
    }
    plugin.start = reinterpret_cast<StartFn>(::dlsym(library, "XPluginStart"));
    plugin.enable = reinterpret_cast<EnableFn>(::dlsym(library, "XPluginEnable"));
    plugin.disable = reinterpret_cast<VoidFn>(::dlsym(library, "XPluginDisable"));
    plugin.stop = reinterpret_cast<VoidFn>(::dlsym(library, "XPluginStop"));
    plugin.message = reinterpret_cast<MessageFn>(::dlsym(library, "XPluginReceiveMessage"));
    // Any missing entry point refuses the plug-in.
    if (!plugin.start || !plugin.enable || !plugin.disable || !plugin.stop || !plugin.message) {
        std::fprintf(stderr, "xplanehost: %s lacks an entry point\n", file.c_str());
        return false;
    }
    return true;
}

// Returns 0 when X-Plane would go on loading the plug-in.
int startPlugin(Host &host)
{
    // Buffers as X-Plane hands them over: 256 bytes, here filled with a mark.
    char name[256], signature[256], description[256];
    // Filled with '#' and terminated, so after a refused start the host can tell whether the
    // plug-in wrote into the buffers.
    std::memset(name, '#', sizeof name);
    std::memset(signature, '#', sizeof signature);
    std::memset(description, '#', sizeof description);
    name[255] = signature[255] = description[255] = 0;
    const std::string mark(255, '#');
    // On refusal, main returns 3 as the process exit code.
    const int result = host.plugin.start(name, signature, description);
    say("XPluginStart " + std::to_string(result));
    if (result != 1) {
        const bool untouched = mark == name && mark == signature && mark == description;
        say(std::string("buffers ") + (untouched ? "untouched" : "changed"));
        return 3;
    }
    say(std::string("name: ") + name);
    say(std::string("signature: ") + signature);
    say(std::string("description: ") + description);
    return 0;
}

struct Connection
{
    int fd;
    std::string buffer;
};

// A single-threaded loop. poll waits for control input for at most 100 ms, or until the next pass
// when enabled and not manual. Each pass's callback return value sets the delay before the next
// one. Whole lines run as they arrive; closed connections get fd -1 and are removed at the end of
// the round.
void serve(Host &host, int listener)
{
    std::vector<Connection> connections;
    while (!host.quit && !stopSignal) {
        int timeoutMs = 100;
        if (host.enabled && !host.manual) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(host.nextPass - Clock::now()).count();
            // Clamped to 0..100 ms; an overdue pass gives 0, so poll returns at once.
            timeoutMs = int(std::clamp<long long>(wait, 0, 100));
        }
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const Connection &c : connections)
            fds.push_back({c.fd, POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        // An interrupted poll, as after a signal, just goes round again and rechecks stopSignal.
        if (ready < 0 && errno != EINTR)
            break;
        // The due pass runs before any input is handled, even when poll returned because of a
        // command.
        if (host.enabled && !host.manual && Clock::now() >= host.nextPass) {
            XplmHost::runFlightLoop(1);
            const float interval = XplmHost::callbacks().lastReturned;
            // Example: a return of 0.5 puts the next pass 500000 µs away; a return of 0 or less is
            // raised to 1 ms.
            host.nextPass = Clock::now() + std::chrono::microseconds(long(std::max(interval, 0.001f) * 1e6));
        }
        if (ready <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0)
                connections.push_back({fd, {}});
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // fds[i] lines up with connections[i - 1] because connections changes only after this
            // loop.
            Connection &c = connections[i - 1];
            char chunk[4096];
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(c.fd);
                // Marked instead of erased, so the indices stay aligned until the erase below.
                c.fd = -1;
                continue;
            }
            c.buffer.append(chunk, size_t(n));
            // Every whole line at once: "enable" and "disable" sent together run back to back.
            size_t end;
            // A partial last line stays in the buffer until its newline arrives.
            while ((end = c.buffer.find('\n')) != std::string::npos) {
                const std::vector<std::string> w = words(c.buffer.substr(0, end));
                c.buffer.erase(0, end + 1);
                if (w.empty())
                    continue;
                std::vector<std::string> out;
                std::string error;
                const bool done = control(host, w, out, error);
                // Every command's answer ends with "ok" or a single "error:" line, which is what
                // XpHostControl waits for.
                out.push_back(done ? "ok" : "error: " + error);
                answer(c.fd, out);
            }
        }
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const Connection &c) { return c.fd < 0; }),
                          connections.end());
    }
    for (const Connection &c : connections)
        ::close(c.fd);
}

} // namespace

// The order is: claim the host thread, load the plug-in, open the control port, start the plug-in
// (exiting with its code on refusal), enable it, then serve. On the way out, the plug-in is
// disabled if it is enabled, then stopped.
int main(int argc, char *argv[])
{
    std::string pluginFile, root;
    int controlPort = 6810;
    Host host;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plugin" && i + 1 < argc)
            pluginFile = argv[++i];
        else if (arg == "--root" && i + 1 < argc)
            root = argv[++i];
        else if (arg == "--control" && i + 1 < argc)
            controlPort = std::atoi(argv[++i]);
        else if (arg == "--manual")
            host.manual = true;
        else {
            std::fprintf(stderr, "%s", Usage);
            return 2;
        }
    }
    if (pluginFile.empty()) {
        std::fprintf(stderr, "%s", Usage);
        return 2;
    }
    // Made absolute before the chdir below, so a relative plug-in path still resolves.
    pluginFile = std::filesystem::absolute(pluginFile).string();
    if (!root.empty()) {
        std::error_code error;
        std::filesystem::create_directories(root, error);
        if (::chdir(root.c_str()) != 0) {
            std::fprintf(stderr, "xplanehost: cannot enter %s\n", root.c_str());
            return 1;
        }
    }
    // The handlers only set the flag; serve notices it on its next round.
    std::signal(SIGINT, [](int) { stopSignal = 1; });
    std::signal(SIGTERM, [](int) { stopSignal = 1; });

    // Claimed before any plug-in code runs, so calls from XPluginStart onward count against this
    // thread.
    XplmHost::setHostThread();
    if (!loadPlugin(pluginFile, host.plugin))
        return 1;
    const int listener = listenOn(controlPort);
    if (listener < 0) {
        std::fprintf(stderr, "xplanehost: cannot listen on control port %d\n", controlPort);
        return 1;
    }
    // The thread count before the plug-in starts, for comparison with "status".
    say("threads " + std::to_string(threadCount()));
    if (const int refused = startPlugin(host))
        return refused;
    std::vector<std::string> out;
    enable(host, out);
    say(out.back());
    say("control port " + std::to_string(boundPort(listener)));

    serve(host, listener);

    // The lines from disable are printed after stop returns, ahead of "XPluginStop".
    out.clear();
    if (host.enabled)
        disable(host, out);
    host.plugin.stop();
    for (const std::string &line : out)
        say(line);
    say("XPluginStop");
    ::close(listener);
    return 0;
}
