#include "web/connection_pool.h"

#include <curl/curl.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

bool AppendFile(const char* path, std::string& to) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    to.append(std::istreambuf_iterator<char>(in), {});
    return true;
}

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

    // Fails the requests in the loop and waits for every handle to come back: a caller woken
    // by its failed request still has the pool's handle to give back.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        thread_.join();
        std::unique_lock lock(mutex_);
        allBack_.wait(lock, [this] { return lent_ == 0; });
    }

    ~Loop() {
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
            known = bundles_.emplace(caFile, MakeBundle(caFile)).first;
        }
        return known->second;
    }

    CURL* TakeHandle(bool overTls) {
        CURL* easy = nullptr;
        {
            std::lock_guard lock(mutex_);
            ++lent_;
            if (!spare_.empty()) {
                easy = spare_.back();
                spare_.pop_back();
            }
        }
        if (easy == nullptr) {
            easy = curl_easy_init();
        }
        if (easy == nullptr) {
            GiveBack(nullptr);  // nothing lent after all
        } else if (overTls) {
            curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
        }
        return easy;
    }

    void GiveBack(CURL* easy) {
        if (easy != nullptr) {
            curl_easy_reset(easy);
        }
        std::lock_guard lock(mutex_);
        if (easy != nullptr) {
            spare_.push_back(easy);
        }
        if (--lent_ == 0) {
            allBack_.notify_all();  // under the lock: once it is released, the pool may be gone
        }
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
    // A file, not the text in memory: libcurl keeps the store it loaded from a file for all the
    // pool's connections, but would parse a bundle in memory again for each new one. Created
    // anew under a name nobody can guess, for this user alone: a bundle planted in the shared
    // temp folder would decide whom the run trusts.
    static std::string MakeBundle(const std::string& caFile) {
        const char* system = nullptr;
        web_detail::CurlEasy probe(curl_easy_init());
        if (probe) {
            curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &system);
        }
        std::string bundle;
        if (system == nullptr || !AppendFile(system, bundle)) {
            return {};
        }
        bundle += "\n";
        std::error_code noTempFolder;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(noTempFolder);
        if (!AppendFile(caFile.c_str(), bundle) || noTempFolder) {
            return {};
        }
        std::string path = (folder / "zelvor-ca-XXXXXX").string();
        const int fd = mkstemp(path.data());
        if (fd < 0) {
            return {};
        }
        std::FILE* out = fdopen(fd, "wb");
        bool written =
            out != nullptr && std::fwrite(bundle.data(), 1, bundle.size(), out) == bundle.size();
        written = (out != nullptr ? std::fclose(out) : close(fd)) == 0 && written;
        if (!written) {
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
    std::mutex mutex_;  // over incoming_, spare_, lent_ and stopping_
    std::vector<Job*> incoming_;
    std::vector<CURL*> spare_;
    int lent_ = 0;  // handles taken and not yet given back
    std::condition_variable allBack_;
    std::map<std::string, std::string> bundles_;  // CA file -> bundle with the system's
    bool stopping_ = false;
    std::thread thread_;
};

ConnectionPool::ConnectionPool(int connectionsPerHost)
    : loop_(std::make_unique<Loop>(connectionsPerHost)) {}

ConnectionPool::~ConnectionPool() {
    loop_->Stop();
}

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
