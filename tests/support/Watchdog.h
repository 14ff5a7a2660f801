// A watchdog for tests of work that data could keep from ending (a deal, a walk along a path):
// when not dismissed within its limit it ends the test program with a line naming what it was
// doing, so that such work fails its test instead of hanging the suite.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Dismissed when it goes out of scope; doing() names the step under way.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_dismissed; })) {
                  std::fprintf(stderr, "watchdog: still busy after %llds: %s\n", static_cast<long long>(limit.count()),
                               m_doing.c_str());
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dismissed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    void doing(const std::string& what) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_doing = what;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_dismissed = false;
    std::string m_doing = "nothing yet";
    std::thread m_thread;
};
