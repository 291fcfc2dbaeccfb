"""Tiny ONNX models for the tests of the speech package (opset 17, IR 8).

Each model is a function that returns an onnx.ModelProto, listed in MODELS under its file
name. To add a model, write its builder and add a line to MODELS.
"""
import onnx
from onnx import TensorProto, helper

OPSET = 17
IR_VERSION = 8


def _model(graph, metadata=None):
    model = helper.make_model(
        graph, opset_imports=[helper.make_opsetid("", OPSET)], producer_name="pelnor-tests")
    model.ir_version = IR_VERSION
    for key, value in (metadata or {}).items():
        entry = model.metadata_props.add()
        entry.key = key
        entry.value = value
    onnx.checker.check_model(model)
    return model


def speech_affine():
    """y = 2x + 1 and total = the sum of each row of x, for x of shape [batch, 4]."""
    graph = helper.make_graph(
        [
            helper.make_node("Mul", ["x", "two"], ["doubled"]),
            helper.make_node("Add", ["doubled", "one"], ["y"]),
            helper.make_node("ReduceSum", ["x", "axes"], ["total"], keepdims=0),
        ],
        "speech_affine",
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["batch", 4])],
        [
            helper.make_tensor_value_info("y", TensorProto.FLOAT, ["batch", 4]),
            helper.make_tensor_value_info("total", TensorProto.FLOAT, ["batch"]),
        ],
        initializer=[
            helper.make_tensor("two", TensorProto.FLOAT, [], [2.0]),
            helper.make_tensor("one", TensorProto.FLOAT, [], [1.0]),
            helper.make_tensor("axes", TensorProto.INT64, [1], [1]),
        ],
    )
    return _model(graph, {"sample_rate": "16000", "purpose": "tests"})


MODELS = {
    "speech_affine.onnx": speech_affine,
}

OUTPUTS = list(MODELS)


def write(folder):
    for name, build in MODELS.items():
        onnx.save(build(), str(folder / name))
