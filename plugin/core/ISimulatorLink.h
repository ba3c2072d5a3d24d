#pragma once

// What the variable server and the plug-in's Services need of the simulator
// link: its state, and starting and stopping its thread. The SimConnect
// program's link manager implements it; TestHookLink stands in where a program
// has no link yet. The state is read from every connection thread without a
// lock, so an implementation keeps it in one atomic word.
class ISimulatorLink
{
public:
    enum State : int { None = 0, Opening = 1, Open = 2, Running = 3, Paused = 4, Closing = 5 };

    virtual ~ISimulatorLink() = default;

    // Only Running lets requests other than hello through.
    virtual int linkState() const = 0;
    // On the main thread, from Services::start and Services::stop; stopLink
    // returns once the link's thread has ended.
    virtual void startLink() {}
    virtual void stopLink() {}
};
