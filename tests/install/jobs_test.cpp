// The job registry: one job at a time, its progress as the page sees it, and
// pause and cancel without a job.
#include "install/jobs.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

// Drives the job registry without a server or a real download, setting the job's counters by hand
// and recording what is emitted. One job is taken through begin, phase, pause and end, with a
// second begin tried during and after it. The recorder also checks the event name on each call.
struct Recorded : EventSink {
  void emit(std::string_view name, const Json& payload) override {
    EXPECT_EQ(name, "job-progress");
    sent.push_back(payload);
  }
  std::vector<Json> sent;
};

TEST(JobRegistry, OneJobAtATimeReportedAsThePageReadsIt) {
  Jobs jobs;
  Recorded events;
  pause_job(jobs, events, true);
  cancel_job(jobs);
  EXPECT_TRUE(events.sent.empty()) << "without a job nothing happens";

  auto job = begin_job(jobs, "moonlit-harbor", "/games/MoonlitHarbor", JobKind::Update);
  ASSERT_TRUE(job);
  EXPECT_EQ(begin_job(jobs, "ember-tide", "/games/EmberTide", JobKind::Install).error(),
            "error.install.busy");
  (*job)->done = 5;
  (*job)->total = 9;
  (*job)->received = 7;
  enter_phase(events, **job, JobPhase::Downloading);
  pause_job(jobs, events, true);
  // Pausing twice is no toggle: the job stays paused and the same payload is sent again, which
  // makes three events with the phase's own.
  pause_job(jobs, events, true);
  ASSERT_EQ(events.sent.size(), 3u);
  EXPECT_EQ(events.sent[2].dump(),
            R"({"game":"moonlit-harbor","kind":"update","dir":"/games/MoonlitHarbor",)"
            R"("phase":"downloading","done":5,"total":9,"paused":true,"received":7})");
  EXPECT_EQ(events.sent[1], events.sent[2]);

  end_job(jobs, events);
  // The null payload tells the page that no job is left.
  EXPECT_EQ(events.sent.back(), nullptr);
  EXPECT_FALSE(current_job(jobs));
  EXPECT_TRUE(begin_job(jobs, "ember-tide", "/games/EmberTide", JobKind::Install))
      << "a job that ended never blocks the next";
}

}  // namespace
}  // namespace corvane
