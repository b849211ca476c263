"""quor-dataset on a real Dask cluster on loopback: a scheduler and two worker processes started
as a cluster's operator starts them. The dataset equals the one rendered in one process, byte for
byte; a worker killed in the middle of a shard loses nothing and duplicates nothing."""

import copy
import json
import os
import signal
import subprocess
import sys
import time

import pytest

from conftest import QUOR_DATASET, quor_dataset
from test_dataset import tree_bytes

distributed = pytest.importorskip("distributed")


class Cluster:
    def __init__(self, directory):
        self.file = os.path.join(directory, "scheduler.json")
        self.scheduler = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
             "--no-dashboard", "--scheduler-file", self.file],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.workers = {}
        deadline = time.monotonic() + 60
        while not os.path.exists(self.file) and time.monotonic() < deadline:
            time.sleep(0.05)
        for name in ("first", "second"):
            self.workers[name] = subprocess.Popen(
                [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file", self.file, "--nthreads", "1",
                 "--no-nanny", "--no-dashboard", "--host", "127.0.0.1", "--name", name],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.client = distributed.Client(scheduler_file=self.file, timeout=60)
        self.client.wait_for_workers(2, timeout=60)
        self.address = self.client.scheduler.address

    def worker_running_a_task(self):
        """The name of a worker with a shard in progress, once there is one."""
        while True:
            info = self.client.scheduler_info()["workers"]
            for address, keys in self.client.processing().items():
                if keys and address in info:
                    return info[address]["name"]
            time.sleep(0.02)

    def close(self):
        self.client.close()
        for process in list(self.workers.values()) + [self.scheduler]:
            if process.poll() is None:
                process.terminate()
        for process in list(self.workers.values()) + [self.scheduler]:
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()


@pytest.fixture
def cluster(tmp_path):
    running = Cluster(str(tmp_path))
    yield running
    running.close()


def write_spec(path, spec):
    path.write_text(json.dumps(spec))
    return str(path)


def test_a_cluster_renders_the_same_bytes_as_one_process(small_spec, tmp_path, cluster):
    spec = write_spec(tmp_path / "spec.json", small_spec)
    quor_dataset(["render", spec, "--out", str(tmp_path / "alone"), "--quiet"])
    quor_dataset(["render", spec, "--out", str(tmp_path / "cluster"), "--scheduler", cluster.address, "--quiet"])
    assert tree_bytes(tmp_path / "cluster") == tree_bytes(tmp_path / "alone")
    verified = quor_dataset(["verify", str(tmp_path / "cluster"), "--scheduler", cluster.address, "--quiet"])
    assert "verified: 300 sounds" in verified.stdout


def sounds_per_second(spec):
    """How fast this build renders the spec's sounds in one thread (a Debug build is many times
    slower than a Release one)."""
    import oxaquor

    dataset = oxaquor.Dataset(spec)
    started = time.monotonic()
    dataset.render(range(64))
    return 64 / (time.monotonic() - started)


def test_a_worker_killed_in_the_middle_of_a_shard_loses_and_duplicates_nothing(small_spec, tmp_path, cluster):
    # Eight shards of about a second each, labels only, so that the kill lands inside one.
    spec = copy.deepcopy(small_spec)
    spec.update(sample_rate=48000, length=2.0, note_length=1.0, audio="none")
    shard_size = max(16, int(sounds_per_second(spec)))
    spec.update(sounds=8 * shard_size, shard_size=shard_size)
    path = write_spec(tmp_path / "spec.json", spec)
    out = tmp_path / "cluster"
    run = subprocess.Popen([sys.executable, QUOR_DATASET, "render", path, "--out", str(out), "--scheduler", cluster.address, "--quiet"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    victim = cluster.worker_running_a_task()
    cluster.workers[victim].send_signal(signal.SIGKILL)
    cluster.workers[victim].wait()
    _, errors = run.communicate(timeout=600)
    assert run.returncode == 0, errors
    manifest = json.loads((out / "manifest.json").read_text())
    assert manifest["complete"] and len(manifest["shards"]) == 8
    assert sorted(os.listdir(out / "shards")) == [f"{s:05d}.zarr" for s in range(8)], "no shard twice, no leftover"

    quor_dataset(["render", path, "--out", str(tmp_path / "alone"), "--quiet"])
    assert tree_bytes(out) == tree_bytes(tmp_path / "alone")


def test_a_local_cluster_of_two_workers_renders_the_same_bytes(small_spec, tmp_path):
    spec = write_spec(tmp_path / "spec.json", small_spec)
    quor_dataset(["render", spec, "--out", str(tmp_path / "alone"), "--quiet"])
    quor_dataset(["render", spec, "--out", str(tmp_path / "local"), "--workers", "2", "--quiet"])
    assert tree_bytes(tmp_path / "local") == tree_bytes(tmp_path / "alone")
