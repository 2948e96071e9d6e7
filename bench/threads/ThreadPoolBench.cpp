/*
 * Compares the thread pool with a plain mutex-and-condition-variable queue, each given the same
 * number of workers and the same busy-waiting tasks. Submitter threads hand over pointers into a
 * task vector that is reused in every iteration, and a completion counter tells the benchmark when
 * the batch has run. The pool reports a finished task through its owner, while the plain queue
 * calls the counter directly. The counter must be reset before a batch is submitted, or early
 * finishers would be lost from the count.
 */
#include "ThreadPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int WORKERS = 4;
constexpr int TASKS_PER_ITERATION = 4000;

void SpinFor(std::chrono::nanoseconds span)
{
    // Spins instead of sleeping, so the task occupies its worker for the whole span.
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end)
    {
    }
}

// Counts finished tasks and lets the benchmark wait for a number of them.
class CCompletion : public ITaskOwner
{
public:
    void TaskExecutionCompleted(ITask*) override { Done(); }
    void Done()
    {
        // The increment is atomic, so just one task of a batch reaches the target and notifies.
        // Taking the mutex first keeps the notification from falling between the waiter's check
        // and its sleep, where it would be lost.
        if (++m_done == m_target)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_changed.notify_all();
        }
    }
    void Expect(int target)
    {
        m_done = 0;
        m_target = target;
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done.load() >= m_target; });
    }

private:
    std::atomic<int> m_done{0};
    int m_target = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

class CBenchTask : public ITask
{
public:
    CBenchTask(ITaskOwner* owner, std::chrono::nanoseconds work) : m_owner(owner), m_work(work) {}
    void Execute(ITaskRunningThread*) override { Run(); }
    void Run() const
    {
        // With no work set, even the clock reads are skipped, leaving the cost of the queue
        // itself.
        if (m_work.count() > 0)
            SpinFor(m_work);
    }
    ITaskOwner* GetTaskOwner() override { return m_owner; }
    void SetTaskOwner(ITaskOwner* owner) override { m_owner = owner; }
    std::wstring GetTaskId() override { return L"bench"; }

private:
    ITaskOwner* m_owner;
    std::chrono::nanoseconds m_work;
};

// The plain counterpart: a fixed set of std::thread workers on one
// condition-variable queue.
class CStdWorkerQueue
{
public:
    explicit CStdWorkerQueue(CCompletion& completion) : m_completion(completion)
    {
        for (int index = 0; index < WORKERS; ++index)
            m_workers.emplace_back([this] { Work(); });
    }
    ~CStdWorkerQueue()
    {
        {
            // Set under the mutex so that a worker about to sleep cannot miss the stop.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (auto& worker : m_workers)
            worker.join();
    }
    void Submit(CBenchTask* task)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(task);
        }
        m_changed.notify_one();
    }

private:
    void Work()
    {
        for (;;)
        {
            CBenchTask* task = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                // An empty queue here means stopping; tasks still queued at the stop are run
                // first.
                if (m_queue.empty())
                    return;
                task = m_queue.front();
                m_queue.pop_front();
            }
            // Runs outside the lock, so the workers can execute tasks in parallel.
            task->Run();
            m_completion.Done();
        }
    }

    CCompletion& m_completion;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<CBenchTask*> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

// Submits every task, spread over the submitter threads, and waits until
// all have run.
template <typename Submit>
void RunIterations(benchmark::State& state, CCompletion& completion, std::vector<CBenchTask>& tasks, Submit submit)
{
    const int submitters = static_cast<int>(state.range(1));
    for (auto _ : state)
    {
        completion.Expect(TASKS_PER_ITERATION);
        std::vector<std::thread> threads;
        for (int submitter = 0; submitter < submitters; ++submitter)
            threads.emplace_back([&, submitter] {
                // Strides split the batch without overlap: of 8 submitters, number 3 takes tasks
                // 3, 11, 19 and so on, 500 in all.
                for (int index = submitter; index < TASKS_PER_ITERATION; index += submitters)
                    submit(&tasks[index]);
            });
        for (auto& thread : threads)
            thread.join();
        completion.Wait();
    }
    state.SetItemsProcessed(state.iterations() * TASKS_PER_ITERATION);
}

std::vector<CBenchTask> MakeTasks(ITaskOwner* owner, const benchmark::State& state)
{
    return std::vector<CBenchTask>(TASKS_PER_ITERATION, CBenchTask(owner, std::chrono::microseconds(state.range(0))));
}

void BM_ThreadPool(benchmark::State& state)
{
    CCompletion completion;
    auto tasks = MakeTasks(&completion, state);
    CThreadPool pool;
    pool.Init(WORKERS, WORKERS);
    pool.Startup();
    RunIterations(state, completion, tasks, [&](CBenchTask* task) { pool.ExecuteTask(task); });
    pool.Shutdown();
}

void BM_StdWorkerQueue(benchmark::State& state)
{
    CCompletion completion;
    auto tasks = MakeTasks(&completion, state);
    // Declared last, so its destructor joins the workers while the tasks and the counter still
    // exist.
    CStdWorkerQueue queue(completion);
    RunIterations(state, completion, tasks, [&](CBenchTask* task) { queue.Submit(task); });
}

// Arguments: microseconds of work per task, submitter threads.
void TaskArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"work_us", "submitters"});
    // Four runs: 0 and 10 microseconds of work, each with 1 and 8 submitters.
    for (int work : {0, 10})
        for (int submitters : {1, 8})
            benchmark->Args({work, submitters});
    benchmark->UseRealTime()->Unit(benchmark::kMillisecond);
}
} // namespace

BENCHMARK(BM_ThreadPool)->Apply(TaskArguments);
BENCHMARK(BM_StdWorkerQueue)->Apply(TaskArguments);
