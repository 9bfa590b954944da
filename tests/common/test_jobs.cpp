// The job runner: each job completes once on the UI thread after its work and its progress steps;
// a failing job still completes; the runner's end stops its jobs through their tokens and waits
// for them, and nothing of a job reaches the UI thread after that; linked tokens stop with their parent.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>


#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <mutex>
#include <stdexcept>

#include "common/drain_queue.h"
#include "common/http_client.h"
#include "common/jobs.h"
#include "common/threading.h"
#include "fakes/silent_listener.h"

using rc::JobProgress;
using rc::JobRunner;
using rc::StopToken;

class TestJobs : public QObject {
    Q_OBJECT
private slots:
    void completes_once_on_the_ui_thread_after_its_progress_data() {
        QTest::addColumn<bool>("throws");
        QTest::newRow("work returns") << false;
        QTest::newRow("work throws") << true;
    }
    void completes_once_on_the_ui_thread_after_its_progress() {
        QFETCH(bool, throws);
        JobRunner runner;
        QThread* ui = QThread::currentThread();
        QThread* worker = nullptr;
        QStringList seen;
        int completions = 0;
        runner.start(
            QStringLiteral("counting"),
            [&, throws](const StopToken&, const JobProgress& progress) {
                worker = QThread::currentThread();
                for (int i = 0; i < 3; ++i)
                    progress([&seen, ui, i] { seen << (QThread::currentThread() == ui ? QString::number(i) : QStringLiteral("off")); });
                if (throws) throw std::runtime_error("boom");
            },
            [&] {
                seen << (QThread::currentThread() == ui ? QStringLiteral("done") : QStringLiteral("off"));
                ++completions;
            });
        QTRY_COMPARE(completions, 1);
        QCoreApplication::processEvents();
        QCOMPARE(completions, 1);
        QVERIFY(worker && worker != ui);
        QCOMPARE(seen, (QStringList{"0", "1", "2", "done"}));
        QCOMPARE(runner.running(), 0);
    }

    // A callback deep inside a job's work (a log hook, a writer's report) reaches the UI thread
    // through the job's own progress hook: in order, before the completion, and not at all once the
    // runner has ended. The same for a job of a group, whose completion also runs. Outside a job the
    // hook still queues its step for the UI thread.
    void deep_callbacks_use_the_jobs_progress_data() {
        QTest::addColumn<bool>("grouped");
        QTest::newRow("job") << false;
        QTest::newRow("job of a group") << true;
    }
    void deep_callbacks_use_the_jobs_progress() {
        QFETCH(bool, grouped);
        auto runner = std::make_unique<JobRunner>();
        runner->make_current();
        rc::JobGroup group(rc::JobGroup::AtEnd::Detach);
        QThread* ui = QThread::currentThread();
        QStringList seen;
        const auto start = [&](rc::JobWork work, rc::UiStep done) {
            if (grouped) rc::start_job(QStringLiteral("deep"), group, std::move(work), std::move(done));
            else rc::start_job(QStringLiteral("deep"), std::move(work), std::move(done));
        };
        start([&seen, ui](const StopToken&, const JobProgress&) {
                  for (int i = 0; i < 2; ++i)
                      rc::this_job_progress()([&seen, ui, i] { seen << (QThread::currentThread() == ui ? QString::number(i) : QStringLiteral("off")); });
              },
              [&seen] { seen << QStringLiteral("done"); });
        QTRY_COMPARE(seen, (QStringList{"0", "1", "done"}));
        QCOMPARE(group.running(), 0);

        auto late = std::make_shared<std::atomic<int>>(0);
        start([late](const StopToken& stop, const JobProgress&) {
                  stop.wait_for(60.0);
                  rc::this_job_progress()([late] { ++*late; });
              },
              [late] { ++*late; });
        QTRY_COMPARE(runner->running(), 1);
        runner.reset();
        bool outside = false;
        rc::this_job_progress()([&outside] { outside = true; });
        QTRY_VERIFY(outside);  // queued after whatever the stopped job left
        QCOMPARE(late->load(), 0);
    }

    // The window closes while jobs wait: each gets its stop, the end waits for all of them, and no
    // later step or completion runs.
    void ending_the_runner_stops_and_waits_for_its_jobs() {
        auto runner = std::make_unique<JobRunner>();
        auto stopped = std::make_shared<std::atomic<int>>(0);
        auto late = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < 3; ++i)
            runner->start(
                QStringLiteral("waiting %1").arg(i),
                [stopped, late](const StopToken& stop, const JobProgress& progress) {
                    if (stop.wait_for(60.0)) ++*stopped;
                    progress([late] { ++*late; });
                },
                [late] { ++*late; });
        QTRY_COMPARE(runner->running(), 3);
        QCOMPARE(runner->running_names().size(), 3);
        QElapsedTimer clock;
        clock.start();
        runner.reset();
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(stopped->load(), 3);
        // Whatever the jobs queued for the UI thread was queued before this marker.
        bool marker = false;
        rc::post_to_ui([&marker] { marker = true; });
        QTRY_VERIFY(marker);
        QCOMPARE(late->load(), 0);
    }

    // A job that a job starts while the runner ends (the window closing) gets its stop at once,
    // and the end waits for it as for the others.
    void a_job_started_while_its_runner_ends_is_stopped() {
        auto runner = std::make_unique<JobRunner>();
        JobRunner* ending = runner.get();
        auto seen = std::make_shared<QStringList>();
        auto mutex = std::make_shared<std::mutex>();
        ending->start(QStringLiteral("starter"), [ending, seen, mutex](const StopToken& stop, const JobProgress&) {
            stop.wait_for(60.0);
            ending->start(QStringLiteral("late"), [seen, mutex](const StopToken& late_stop, const JobProgress&) {
                std::lock_guard lock(*mutex);
                *seen << (late_stop.stop_requested() ? QStringLiteral("stopped at its start") : QStringLiteral("running"));
            });
        });
        QTRY_COMPARE(runner->running(), 1);
        runner.reset();
        std::lock_guard lock(*mutex);
        QCOMPARE(*seen, QStringList{QStringLiteral("stopped at its start")});
    }

    // wait() says whether every job ended in the time given.
    void wait_tells_whether_the_jobs_ended() {
        JobRunner runner;
        auto release = std::make_shared<std::atomic<bool>>(false);
        runner.start(QStringLiteral("deaf to its stop"), [release](const StopToken&, const JobProgress&) {
            while (!*release) QThread::msleep(5);
        });
        QTRY_COMPARE(runner.running(), 1);
        QVERIFY(!runner.wait(50));
        *release = true;
        QVERIFY(runner.wait(20000));
    }

    // A job asks on the UI thread and waits for the answer: the first answer counts; a stop (also
    // one that comes as the question is shown) ends the wait without an answer and a later answer
    // is dropped; a question that cannot be shown ends the wait without an answer.
    void a_job_asks_the_ui_thread_data() {
        QTest::addColumn<QString>("on_question");  // what the UI thread does once it is asked
        QTest::addColumn<int>("result");           // -1: no answer
        QTest::newRow("answered twice") << "answer 1, answer 2" << 1;
        QTest::newRow("stopped, then answered") << "stop, answer 5" << -1;
        QTest::newRow("no window") << "throw" << -1;
    }
    void a_job_asks_the_ui_thread() {
        QFETCH(QString, on_question);
        QFETCH(int, result);
        JobRunner runner;
        const StopToken asking;
        auto got = std::make_shared<std::optional<int>>();
        bool done = false;
        QThread* ui = QThread::currentThread();
        bool asked_on_ui = false;
        runner.start(
            QStringLiteral("asking"),
            [=, &asked_on_ui](const StopToken& stop, const JobProgress&) {
                stop.link(asking);
                *got = rc::ask_ui<int>(asking, [=, &asked_on_ui](std::function<void(int)> answer) {
                    asked_on_ui = QThread::currentThread() == ui;
                    if (on_question == "throw") throw std::runtime_error("no window");
                    for (const QString& step : on_question.split(", ")) {
                        if (step == "stop") asking.request_stop();
                        else answer(step.section(' ', 1).toInt());
                    }
                });
            },
            [&done] { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(asked_on_ui);
        QCOMPARE(got->value_or(-1), result);
    }

    // A group's token and a job's token: a child stops with its parent (the whole line down), not
    // the other way round; linking to a token that has stopped already stops at once.
    void linked_tokens_stop_with_their_parent_data() {
        QTest::addColumn<QString>("stopped");
        QTest::addColumn<QString>("expected");  // which of parent, child, grandchild, linked stop
        QTest::newRow("parent") << "parent" << "parent child grandchild linked";
        QTest::newRow("child") << "child" << "child grandchild";
        QTest::newRow("grandchild") << "grandchild" << "grandchild";
        QTest::newRow("linked") << "linked" << "linked";
        QTest::newRow("parent before the link") << "parent first" << "parent child grandchild linked";
    }
    void linked_tokens_stop_with_their_parent() {
        QFETCH(QString, stopped);
        QFETCH(QString, expected);
        StopToken parent;
        const StopToken child = parent.child();
        const StopToken grandchild = child.child();
        StopToken linked;
        if (stopped == QLatin1String("parent first")) parent.request_stop();
        parent.link(linked);
        const std::shared_ptr<const std::atomic<bool>> flag = grandchild.cancel_flag();
        if (stopped == QLatin1String("parent")) parent.request_stop();
        if (stopped == QLatin1String("child")) child.request_stop();
        if (stopped == QLatin1String("grandchild")) grandchild.request_stop();
        if (stopped == QLatin1String("linked")) linked.request_stop();
        QStringList seen;
        if (parent.stop_requested()) seen << "parent";
        if (child.stop_requested()) seen << "child";
        if (grandchild.stop_requested()) seen << "grandchild";
        if (linked.stop_requested()) seen << "linked";
        QCOMPARE(seen.join(' '), expected);
        QCOMPARE(flag->load(), grandchild.stop_requested());
        QCOMPARE(grandchild.wait_for(0.0), grandchild.stop_requested());
    }

    void start_job_goes_to_the_current_runner() {
        std::atomic<bool> ran{false};
        {
            JobRunner window_runner;
            window_runner.make_current();
            QCOMPARE(&JobRunner::current(), &window_runner);
            rc::start_job(QStringLiteral("on the window"), [&](const StopToken& stop, const JobProgress&) {
                stop.wait_for(60.0);
                ran = true;
            });
            QTRY_COMPARE(window_runner.running(), 1);
        }
        QVERIFY(ran);  // stopped and waited for by its runner's end
        JobRunner& fallback = JobRunner::current();
        int done = 0;
        rc::start_job(QStringLiteral("on the application"), [](const StopToken&, const JobProgress&) {}, [&] { ++done; });
        QTRY_COMPARE(done, 1);
        QCOMPARE(&JobRunner::current(), &fallback);
    }

    // A job that starts another while its runner ends (a last step after its stop) starts it on
    // its own runner, where it stops at once, not on the application's, which nothing stops.
    void a_job_started_by_a_job_of_an_ending_runner_stops_at_once() {
        auto nested_stopped = std::make_shared<std::atomic<int>>(0);  // 1: stopped, 2: ran out
        {
            JobRunner window_runner;
            window_runner.make_current();
            rc::start_job(QStringLiteral("outer"), [nested_stopped](const StopToken& stop, const JobProgress&) {
                stop.wait_for(60.0);
                rc::start_job(QStringLiteral("inner"), [nested_stopped](const StopToken& inner, const JobProgress&) {
                    nested_stopped->store(inner.wait_for(60.0) ? 1 : 2);
                });
            });
            QTRY_COMPARE(window_runner.running(), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(nested_stopped->load() != 0, 30000);
        QCOMPARE(nested_stopped->load(), 1);
    }

    // The stop of a drain queue's job (its runner ending) while tasks wait: a finishing queue (saved
    // state) still runs them all, in order; a dropping queue (values of which only the newest
    // matters) drops them, and its task that was running finishes.
    void a_drain_queue_at_its_jobs_stop_data() {
        QTest::addColumn<bool>("finishing");  // else dropping
        QTest::addColumn<QStringList>("ran");
        QTest::newRow("finishing") << true << QStringList{"running", "waiting 1", "waiting 2"};
        QTest::newRow("dropping") << false << QStringList{"running"};
    }
    void a_drain_queue_at_its_jobs_stop() {
        QFETCH(bool, finishing);
        QFETCH(QStringList, ran);
        JobRunner runner;
        runner.make_current();
        std::mutex mutex;
        QStringList seen;
        const auto note = [&](const QString& what) {
            std::lock_guard lock(mutex);
            seen << what;
        };
        std::promise<void> entered, go_on;
        std::shared_future<void> gate = go_on.get_future().share();
        rc::DrainQueue queue(QStringLiteral("queue"), finishing ? rc::DrainQueue::AtStop::Finish : rc::DrainQueue::AtStop::Drop);
        queue.push(QStringLiteral("a"), [&] {
            entered.set_value();
            gate.wait();
            note(QStringLiteral("running"));
        });
        entered.get_future().wait();
        queue.push(QStringLiteral("b"), [&] { note(QStringLiteral("waiting 1")); });
        queue.push(QStringLiteral("c"), [&] { note(QStringLiteral("waiting 2")); });
        runner.request_stop();
        go_on.set_value();
        QVERIFY(queue.wait_idle(20000));
        std::lock_guard lock(mutex);
        QCOMPARE(seen, ran);
    }

    // Blocking calls inside a job end on the job's stop by themselves: an HTTP request without a
    // cancel flag of its own, to a peer that never answers, does not hold up the runner's end.
    void a_request_inside_a_job_ends_on_the_job_stop() {
        rc::test::SilentListener peer(4);  // connects, never answers
        QVERIFY(peer.ok());
        const std::string url = peer.url();
        auto outcome = std::make_shared<std::atomic<int>>(0);  // 1: the request ended, as stopped
        {
            JobRunner runner;
            runner.start(QStringLiteral("request"), [url, outcome](const StopToken&, const JobProgress&) {
                outcome->store(-1);
                rc::HttpRequest request;
                request.url = url;
                request.connect_timeout_s = 120;
                request.read_timeout_s = 120;
                const rc::HttpResponse response = rc::http_request(request);
                outcome->store(response.answered() ? 2 : 1);
            });
            QTRY_COMPARE(outcome->load(), -1);
        }
        QCOMPARE(outcome->load(), 1);  // ended before the runner's end gave up on it
    }
};

QTEST_GUILESS_MAIN(TestJobs)
#include "test_jobs.moc"
