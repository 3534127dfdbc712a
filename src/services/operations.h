#pragma once

// Every operation of the two services, by the path the callers name it with.
// The request layer lower-cases a path and puts the service's origin and base
// path in front; a new operation is added here and nowhere else.

namespace ovrin::operations {

// The node service, under `local_api`.
namespace node {
inline constexpr char runningState[] = "get/running/state"; // GET
inline constexpr char runningTp[] = "get/running/tp"; // GET
inline constexpr char recvStatus[] = "get/recv/status"; // GET
inline constexpr char updateRecvStatus[] = "update/recv/status"; // POST is_recv
inline constexpr char gpuInfo[] = "list/gpu/info"; // GET
inline constexpr char hardwareInfo[] = "get/hardware/info"; // GET
inline constexpr char currentBenefit[] = "get/current/benefit"; // GET
inline constexpr char benefitAccounts[] = "list/benefit/acc"; // GET
inline constexpr char joinBenefitAcc[] = "join/benefit/acc"; // POST address
inline constexpr char switchMode[] = "switch/mode"; // POST type
inline constexpr char workerInfo[] = "get/worker/info"; // GET
} // namespace node

// The console service, under `console_api`; every call is a POST.
namespace console {
inline constexpr char totalReward[] = "client/TotalReward"; // profit_acc
inline constexpr char globalStatistics[] = "client/GlobalStatistics"; // {}
inline constexpr char statistics[] = "client/Statistics"; // worker_acc
inline constexpr char tasksPerDay[] = "client/TasksPerDay"; // worker_acc
inline constexpr char globalTasksPerDay[] = "client/GlobalTasksPerDay"; // start_time, end_time
inline constexpr char taskReward[] = "client/TaskReward"; // worker_acc
inline constexpr char incomeRecord[] = "client/IncomeRecord"; // profit_acc
} // namespace console

} // namespace ovrin::operations
