#include "web/connection_pool.h"

#include <curl/curl.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "web/curl_transfer.h"

namespace zelvor {

namespace {

// Its own signal, so that an ended transfer wakes its one caller, not every waiting one. A lock
// and a condition rather than a semaphore: libstdc++'s semaphore spins and yields before it
// sleeps, taking the core the loop thread needs on a small machine.
struct Job {
    explicit Job(CURL* transfer) : easy(transfer) {}

    CURL* const easy;

    void End(CURLcode code) {
        std::lock_guard lock(mutex);
        result = code;
        ended = true;
        endedSignal.notify_one();  // under the lock: the woken caller frees the job
    }
    CURLcode Wait() {
        std::unique_lock lock(mutex);
        endedSignal.wait(lock, [this] { return ended; });
        return result;
    }

  private:
    std::mutex mutex;
    std::condition_variable endedSignal;
    bool ended = false;
    CURLcode result = CURLE_OK;
};

}  // namespace

class ConnectionPool::Loop {
  public:
    explicit Loop(int connectionsPerHost)
        : connectionsPerHost_(std::max(1, connectionsPerHost)),
          multi_(curl_multi_init()),
          share_(curl_share_init()) {
        web_detail::CurlAvailable();
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS,
                          static_cast<long>(connectionsPerHost_));
        curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
        // New connections resume TLS sessions and skip name lookups the pool has done.
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Loop::Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Loop::Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        thread_ = std::thread([this] { Run(); });
    }

    ~Loop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        for (CURL* easy : spare_) {
            curl_easy_cleanup(easy);
        }
        for (const auto& [caFile, bundle] : bundles_) {
            if (!bundle.empty()) {
                std::remove(bundle.c_str());
            }
        }
        curl_multi_cleanup(multi_);
        curl_share_cleanup(share_);
    }

    int connectionsPerHost() const { return connectionsPerHost_; }

    std::string CaBundle(const std::string& caFile) {
        if (caFile.empty()) {
            return {};
        }
        std::lock_guard lock(mutex_);
        auto known = bundles_.find(caFile);
        if (known == bundles_.end()) {
            known = bundles_.emplace(caFile, MakeBundle(caFile, bundles_.size())).first;
        }
        return known->second;
    }

    CURL* TakeHandle(bool overTls) {
        CURL* easy = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!spare_.empty()) {
                easy = spare_.back();
                spare_.pop_back();
            }
        }
        if (easy == nullptr) {
            easy = curl_easy_init();
        }
        if (easy != nullptr && overTls) {
            curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
        }
        return easy;
    }

    void GiveBack(CURL* easy) {
        curl_easy_reset(easy);
        std::lock_guard lock(mutex_);
        spare_.push_back(easy);
    }

    CURLcode Perform(CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        Job job(easy);
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return CURLE_ABORTED_BY_CALLBACK;
            }
            incoming_.push_back(&job);
        }
        curl_multi_wakeup(multi_);
        const CURLcode result = job.Wait();
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
        return result;
    }

  private:
    // The system's bundle and caFile in one file of the pool's own; "" when it cannot be made.
    std::string MakeBundle(const std::string& caFile, size_t number) const {
        const char* system = nullptr;
        CURL* probe = curl_easy_init();
        if (probe != nullptr) {
            curl_easy_getinfo(probe, CURLINFO_CAINFO, &system);
        }
        std::ifstream systemCas(system != nullptr ? system : "", std::ios::binary);
        std::ifstream extra(caFile, std::ios::binary);
        std::string path = (std::filesystem::temp_directory_path() /
                            ("zelvor-ca-" + std::to_string(getpid()) + "-" +
                             std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                             std::to_string(number) + ".pem"))
                               .string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << systemCas.rdbuf() << "\n" << extra.rdbuf();
        if (probe != nullptr) {
            curl_easy_cleanup(probe);
        }
        out.close();
        if (!systemCas || !out) {
            std::remove(path.c_str());
            return {};
        }
        return path;
    }

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Loop*>(self)->shareMutexes_[data].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Loop*>(self)->shareMutexes_[data].unlock();
    }

    void Run() {
        std::vector<Job*> running;
        std::vector<Job*> arrived;
        while (true) {
            {
                std::lock_guard lock(mutex_);
                if (stopping_) {
                    break;
                }
                arrived.swap(incoming_);
            }
            for (Job* job : arrived) {
                if (curl_multi_add_handle(multi_, job->easy) == CURLM_OK) {
                    running.push_back(job);
                } else {
                    job->End(CURLE_FAILED_INIT);
                }
            }
            arrived.clear();
            int active = 0;
            curl_multi_perform(multi_, &active);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                curl_multi_remove_handle(multi_, message->easy_handle);
                auto job = std::find_if(running.begin(), running.end(),
                                        [&](Job* j) { return j->easy == message->easy_handle; });
                if (job != running.end()) {
                    Job* ended = *job;
                    running.erase(job);
                    ended->End(message->data.result);
                }
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        for (Job* job : running) {
            curl_multi_remove_handle(multi_, job->easy);
        }
        std::lock_guard lock(mutex_);
        running.insert(running.end(), incoming_.begin(), incoming_.end());
        incoming_.clear();
        for (Job* job : running) {
            job->End(CURLE_ABORTED_BY_CALLBACK);
        }
    }

    const int connectionsPerHost_;
    CURLM* multi_;
    CURLSH* share_;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> shareMutexes_;
    std::mutex mutex_;  // over incoming_, spare_ and stopping_
    std::vector<Job*> incoming_;
    std::vector<CURL*> spare_;
    std::map<std::string, std::string> bundles_;  // CA file -> bundle with the system's
    bool stopping_ = false;
    std::thread thread_;
};

ConnectionPool::ConnectionPool(int connectionsPerHost)
    : loop_(std::make_unique<Loop>(connectionsPerHost)) {}

ConnectionPool::~ConnectionPool() = default;

int ConnectionPool::connectionsPerHost() const {
    return loop_->connectionsPerHost();
}

std::string ConnectionPool::CaBundle(const std::string& caFile) {
    return loop_->CaBundle(caFile);
}

void* ConnectionPool::TakeHandle(bool overTls) {
    return loop_->TakeHandle(overTls);
}

void ConnectionPool::GiveBack(void* easyHandle) {
    loop_->GiveBack(static_cast<CURL*>(easyHandle));
}

int ConnectionPool::Perform(void* easyHandle) {
    return loop_->Perform(static_cast<CURL*>(easyHandle));
}

}  // namespace zelvor
