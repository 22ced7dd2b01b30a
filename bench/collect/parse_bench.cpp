// Parse throughput of a member-list page: page count, members and nickname clean-up; and of
// hostile pages, garbled or made to cost the readers time, which must cost no more per byte.
#include <benchmark/benchmark.h>

#include "collect/forum_reader.h"
#include "collect/member_pages.h"
#include "collect/user_id.h"
#include "forum_pages.h"

namespace {

using namespace zelvor;

void BM_ParseMemberPage(benchmark::State& state) {
    std::string page =
        fake_forum::SampleMemberPage(static_cast<fake_forum::PageStyle>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParsePageCount(page));
        benchmark::DoNotOptimize(ParseMembers(page));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
    state.counters["members"] = static_cast<double>(ParseMembers(page).size());
}
// 0: minified page, 1: indented page.
BENCHMARK(BM_ParseMemberPage)->Arg(0)->Arg(1)->ArgName("indented");

// Each scan of a minified page on its own: 0 the page count, 1 the members.
void BM_OneScan(benchmark::State& state) {
    std::string page = fake_forum::SampleMemberPage(fake_forum::PageStyle::Minified);
    const bool members = state.range(0) == 1;
    for (auto _ : state) {
        if (members) {
            benchmark::DoNotOptimize(ParseMembers(page));
        } else {
            benchmark::DoNotOptimize(ParsePageCount(page));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_OneScan)->Arg(0)->Arg(1)->ArgName("members");

// Everything a page meets in a run: the member-list reading (members, pager, empty and closed
// notes), the refusal check and a lookup's home-page reading.
void BM_HostilePage(benchmark::State& state, const fake_forum::HostileShape& shape) {
    HttpResponse response;
    response.status = 200;
    response.body = fake_forum::RenderHostilePage(shape, static_cast<size_t>(state.range(0)) << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadMemberListPage(response.body));
        benchmark::DoNotOptimize(IsRefusal(response, kDefaultForumSiteRoot));
        benchmark::DoNotOptimize(ReadHomePage(response.body));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * response.body.size()));
}

}  // namespace

int main(int argc, char** argv) {
    for (const fake_forum::HostileShape& shape : fake_forum::HostileShapes()) {
        benchmark::RegisterBenchmark(("BM_HostilePage/" + std::string(shape.name)).c_str(),
                                     BM_HostilePage, shape)
            ->Arg(1)
            ->Arg(8)
            ->ArgName("MiB");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
