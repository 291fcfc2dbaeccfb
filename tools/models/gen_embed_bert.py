"""A tiny random-weight embedding model of architecture bert, with mean pooling.

Two layers of width 32, a WordPiece vocabulary of about 200 tokens whose control tokens
are [PAD] [UNK] [CLS] [SEP] [MASK], and a context of 512 positions. Every word of WORDS is
one token, so a test can build a text of a known token count.
"""
import numpy as np
import gguf

OUTPUTS = ["embed-bert.gguf"]

WIDTH = 32
FFN = 64
LAYERS = 2
HEADS = 2
CONTEXT = 512

SPECIALS = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
WORDS = (
    "the a an and or of to in on at for with from by is are was be it this that we you "
    "they he she meeting notes question answer project team plan budget time date week "
    "month year today tomorrow morning evening start end next last first second new old "
    "good bad big small high low open close read write send call talk speak listen hear "
    "ask tell show find make take give keep move stop run work file folder document "
    "record search model vector text word line page note list item task goal idea issue "
    "change update review check test build release version report data result number "
    "value price cost sales market customer product service user client partner office "
    "room city country world china english chinese language voice audio sound music "
    "video image picture camera screen window phone email mail chat message reply "
    "query passage title none instruct given retrieve . , ? : |"
).split()
PIECES = ["##s", "##ed", "##ing", "##er", "##ly"]



def vocabulary():
    # llama.cpp's WordPiece vocabulary marks a word start with U+2581 and keeps a
    # continuation ("##s") without its marks.
    tokens = SPECIALS + ["\u2581" + w for w in WORDS] + [p.removeprefix("##") for p in PIECES]
    types = [gguf.TokenType.CONTROL] * len(SPECIALS) + [gguf.TokenType.NORMAL] * (
        len(tokens) - len(SPECIALS))
    return tokens, types


def write(folder):
    rng = np.random.default_rng(7)
    tokens, types = vocabulary()

    def rand(*shape):
        return (rng.standard_normal(shape) * 0.2).astype(np.float32)

    def ones(n):
        return np.ones(n, dtype=np.float32)

    def zeros(n):
        return np.zeros(n, dtype=np.float32)

    w = gguf.GGUFWriter(str(folder / OUTPUTS[0]), "bert")
    w.add_name("tiny-bert")
    w.add_context_length(CONTEXT)
    w.add_embedding_length(WIDTH)
    w.add_block_count(LAYERS)
    w.add_feed_forward_length(FFN)
    w.add_head_count(HEADS)
    w.add_layer_norm_eps(1e-12)
    w.add_causal_attention(False)
    w.add_pooling_type(gguf.PoolingType.MEAN)
    w.add_file_type(gguf.LlamaFileType.ALL_F32)

    w.add_tokenizer_model("bert")
    w.add_tokenizer_pre("default")
    w.add_token_list(tokens)
    w.add_token_types(types)
    w.add_token_type_count(2)
    w.add_pad_token_id(0)
    w.add_unk_token_id(1)
    w.add_bos_token_id(2)
    w.add_sep_token_id(3)
    w.add_eos_token_id(3)
    w.add_mask_token_id(4)
    w.add_add_bos_token(True)
    w.add_add_sep_token(True)
    w.add_add_eos_token(False)

    w.add_tensor("token_embd.weight", rand(len(tokens), WIDTH))
    w.add_tensor("token_types.weight", rand(2, WIDTH))
    w.add_tensor("position_embd.weight", rand(CONTEXT, WIDTH))
    w.add_tensor("token_embd_norm.weight", ones(WIDTH))
    w.add_tensor("token_embd_norm.bias", zeros(WIDTH))
    for b in range(LAYERS):
        p = f"blk.{b}."
        for name in ("attn_q", "attn_k", "attn_v", "attn_output"):
            w.add_tensor(p + name + ".weight", rand(WIDTH, WIDTH))
            w.add_tensor(p + name + ".bias", rand(WIDTH))
        w.add_tensor(p + "attn_output_norm.weight", ones(WIDTH))
        w.add_tensor(p + "attn_output_norm.bias", zeros(WIDTH))
        w.add_tensor(p + "ffn_up.weight", rand(FFN, WIDTH))
        w.add_tensor(p + "ffn_up.bias", rand(FFN))
        w.add_tensor(p + "ffn_down.weight", rand(WIDTH, FFN))
        w.add_tensor(p + "ffn_down.bias", rand(WIDTH))
        w.add_tensor(p + "layer_output_norm.weight", ones(WIDTH))
        w.add_tensor(p + "layer_output_norm.bias", zeros(WIDTH))

    w.write_header_to_file()
    w.write_kv_data_to_file()
    w.write_tensors_to_file()
    w.close()
