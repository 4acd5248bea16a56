// Our d3dcompiler_47.dll (testbed/compiler/): shader model 3 byte code from vkd3d-shader that
// renders as written, the compiler's messages, the fixture behaviours the environment chooses,
// the variant without D3DCompile and hlslc, and the core's count of the slots of the built-in
// shaders the build compiled with it; then the stand-in game: the compiler LoadLibraryA finds
// there, the device's shader model 3 slots, shaders on its device.

#include "bytecode.h"
#include "harness.h"
#include "paths.h"
#include "render/shader_slots.h"

#include <windows.h>

#include <d3d9.h>
#include <d3dcompiler.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace harness;

namespace {

using CompileFn = decltype(&D3DCompile);
using CreateBlobFn = decltype(&D3DCreateBlob);

// The cast goes through void* because GetProcAddress returns a generic function pointer, and a
// direct cast to another function type draws a warning from some compilers. A missing export comes
// back as null in the wanted type, so callers can test the result.
template <typename Fn> Fn export_of(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Four level-chosen reads, frac and sin; MODE 1 adds one to red.
const char kPixelShader[] = R"(sampler2D tex : register(s0);
float4 params : register(c0); // x: step, y: level, z: for frac, w: for sin
float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float4 sum = 0;
    for (int i = 0; i < 4; i++)
        sum += tex2Dlod(tex, float4(uv + float2(i * params.x, 0), 0, params.y));
    float4 c = sum / 4;
    c.b = frac(params.z);
    c.a = sin(params.w) * 0.5 + 0.5;
#if MODE == 1
    c.r += 1;
#endif
    return c;
}
)";

// The position passes through untouched, so a caller's vertices are already in clip space. The
// inputs are a float4 and a float2, which the vertex declaration in RenderTest::draw has to match.
// The source does not use MODE.
const char kVertexShader[] = R"(struct Out { float4 position : POSITION; float2 uv : TEXCOORD0; };
Out main(float4 position : POSITION, float2 uv : TEXCOORD0)
{
    Out o;
    o.position = position;
    o.uv = uv;
    return o;
}
)";

// The result of one call, copied out of the blobs so that it stays valid after they are released.
// hr starts as E_UNEXPECTED, so a call that could not be made passes for neither S_OK nor E_FAIL.
// messages_terminated stays true when no messages blob came at all.
struct Compiled {
    HRESULT hr = E_UNEXPECTED;
    std::vector<DWORD> code;
    std::string messages;
    bool messages_terminated = true; // the messages blob ends with its zero
};

// Our DLL in this process, each test with a copy of its own (and so its own count of calls).
class CompilerTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = make_game_dir(); }
    void TearDown() override {
        if (module)
            FreeLibrary(module);
        // These variables belong to the whole test process, so one left set would change the
        // compiler's behaviour in the tests that run after this one.
        for (const char* name :
             {"TB_COMPILER_LOG", "TB_COMPILER_FAIL_AT", "TB_COMPILER_WARN", "TB_COMPILER_DELAY_MS"})
            SetEnvironmentVariableA(name, nullptr);
    }
    // Loads our d3dcompiler_47.dll from the test's folder; false (with a failure) when it
    // cannot.
    bool load(bool with_export = true) {
        // The full path picks the copy just installed, not another DLL of the same name. Without
        // the export, load still returns true and leaves d3d_compile null, so the return value
        // speaks for the module alone. A module loaded earlier must be freed by the caller first,
        // since its handle is overwritten here.
        install_compiler(dir, with_export);
        module = LoadLibraryA((dir + "\\d3dcompiler_47.dll").c_str());
        EXPECT_TRUE(module) << "error " << GetLastError();
        d3d_compile = module ? export_of<CompileFn>(module, "D3DCompile") : nullptr;
        return module;
    }
    // Makes one D3DCompile call and turns its blobs into a Compiled. A null mode passes no macros
    // at all, while "" defines MODE as empty; the DLL's log tells the two apart. A null name is
    // passed on as it is.
    Compiled compile(const std::string& source, const char* profile, const char* mode = nullptr,
                     const char* name = "shader.hlsl", const char* entry = "main",
                     UINT flags1 = 0) {
        Compiled out;
        if (!d3d_compile) {
            ADD_FAILURE() << "no D3DCompile";
            return out;
        }
        // The pair of nulls ends the list, as D3DCompile expects. With a null mode the first entry
        // would itself read as the end, and the array is not passed at all then.
        const D3D_SHADER_MACRO defines[] = {{"MODE", mode}, {nullptr, nullptr}};
        ID3DBlob* code = nullptr;
        ID3DBlob* messages = nullptr;
        out.hr = d3d_compile(source.data(), source.size(), name, mode ? defines : nullptr, nullptr,
                             entry, profile, flags1, 0, &code, &messages);
        if (code) {
            // GetBufferSize counts bytes and the vector counts DWORDs, hence the division by 4
            // here and the multiplication in the copy.
            out.code.resize(code->GetBufferSize() / 4);
            std::memcpy(out.code.data(), code->GetBufferPointer(), out.code.size() * 4);
            code->Release();
        }
        // Read whatever hr says, because a successful call may carry warnings.
        if (messages) {
            const auto* text = static_cast<const char*>(messages->GetBufferPointer());
            const size_t size = messages->GetBufferSize();
            // The blob's size counts the closing zero, which the string leaves out: "fixture:
            // refused call 3\n" is 24 characters, so its blob has 25 bytes. The test for size 0
            // keeps size - 1 from wrapping round. If the zero were missing, the last character
            // would be dropped, and messages_terminated records that case.
            out.messages_terminated = size > 0 && text[size - 1] == '\0';
            out.messages.assign(text, size ? size - 1 : 0);
            messages->Release();
        }
        return out;
    }
    // The log lies in the test's own folder, so a test can compare the whole file with the lines
    // of its own calls.
    std::string log_path() const { return dir + "\\compiler-log.txt"; }

    std::string dir;
    HMODULE module = nullptr;
    // Points into module, so it must not be called once the module is freed.
    CompileFn d3d_compile = nullptr;
};

// Our DLL with vkd3dsh.dll next to it; skipped when the build has no vkd3dsh.dll.
class Sm3Test : public CompilerTest {
  protected:
    // A skip or a failed ASSERT in SetUp keeps the test's body from running, but TearDown still
    // runs. The tests can therefore count on d3d_compile being there, while the TearDown of a
    // derived class must cope with members that were never set.
    void SetUp() override {
        CompilerTest::SetUp();
        if (!have_vkd3dsh())
            GTEST_SKIP() << "no vkd3dsh.dll in the build: scripts/sm3-compiler.sh builds it";
        ASSERT_TRUE(load());
    }
};

TEST_F(Sm3Test, CompilesShaderModel2And3WithTheirVersionTokens) {
    // The ps_2_0 case needs a source of its own, because kPixelShader uses tex2Dlod, which pixel
    // shaders have from model 3 on.
    const char kTrivialPixel[] = "float4 main() : COLOR0 { return float4(1, 0, 0, 1); }";
    const struct {
        const char* source;
        const char* profile;
        // The high word tells the kind of shader, 0xFFFF for pixel and 0xFFFE for vertex, and the
        // low word holds the version: 0x0300 is 3.0.
        DWORD version;
    } cases[] = {{kPixelShader, "ps_3_0", 0xFFFF0300},
                 {kVertexShader, "vs_3_0", 0xFFFE0300},
                 {kTrivialPixel, "ps_2_0", 0xFFFF0200},
                 {kVertexShader, "vs_2_0", 0xFFFE0200}};
    for (const auto& c : cases) {
        const Compiled out = compile(c.source, c.profile);
        EXPECT_EQ(out.hr, S_OK) << c.profile << ": " << out.messages;
        // This has to be an ASSERT: code[0] and code.back() below must not be read from an empty
        // vector.
        ASSERT_FALSE(out.code.empty()) << c.profile;
        EXPECT_EQ(out.code[0], c.version) << c.profile;
        EXPECT_EQ(out.code.back(), 0x0000FFFFu) << c.profile << " ends with the end token";
    }
    // sin, frac and the four tex2Dlod reads of the unrolled loop are real instructions.
    const Compiled ps = compile(kPixelShader, "ps_3_0");
    // opcodes takes the length in bytes, not in DWORDs.
    const std::vector<uint32_t> ops = bytecode::opcodes(ps.code.data(), ps.code.size() * 4);
    // The count is exact: the loop runs i = 0 to 3 with one read each, so a loop left rolled up
    // would show one texldl in place of four.
    EXPECT_EQ(std::count(ops.begin(), ops.end(), D3DSIO_TEXLDL), 4);
    // A lower bound is enough here, since bringing the angle of sin into range can take a frc too,
    // besides the one for frac.
    EXPECT_GE(std::count(ops.begin(), ops.end(), D3DSIO_FRC), 1);
    EXPECT_EQ(std::count(ops.begin(), ops.end(), D3DSIO_SINCOS), 1);
}

TEST_F(Sm3Test, RefusesABrokenSourceWithTheCompilersMessage) {
    // The expected line numbers count from 1 within the source: the first two have their fault in
    // the third line, and the #error of the last one stands in its second line.
    const struct {
        const char* source;
        const char* where; // the place the message names
    } cases[] = {
        {"float4 main() : COLOR0\n{\n    return float4(1, 0, 0 1);\n}\n", "broken.hlsl:3:"},
        {"float4 main() : COLOR0\n{\n    return undefined_thing;\n}\n", "broken.hlsl:3:"},
        {"#if MODE != 1\n#error MODE must be 1\n#endif\nfloat4 main() : COLOR0 { return 0; }\n",
         "broken.hlsl:2:"},
    };
    for (const auto& c : cases) {
        const Compiled out = compile(c.source, "ps_3_0", nullptr, "broken.hlsl");
        EXPECT_EQ(out.hr, E_FAIL) << c.source;
        EXPECT_TRUE(out.code.empty()) << c.source;
        EXPECT_NE(out.messages.find(c.where), std::string::npos) << out.messages;
        EXPECT_TRUE(out.messages_terminated);
    }
    // The macro reaches the preprocessor: with MODE 1 the last source compiles, and MODE 1
    // changes the byte code of the pixel shader.
    EXPECT_EQ(compile(cases[2].source, "ps_3_0", "1").hr, S_OK);
    // Without the macro the preprocessor takes MODE as 0, so "#if MODE == 1" drops the added red
    // and the two results must differ.
    EXPECT_NE(compile(kPixelShader, "ps_3_0", "1").code, compile(kPixelShader, "ps_3_0").code);
    // A profile of shader model 4 is refused by name.
    const Compiled sm4 = compile(kPixelShader, "ps_4_0");
    EXPECT_EQ(sm4.hr, E_FAIL);
    EXPECT_NE(sm4.messages.find("ps_4_0"), std::string::npos) << sm4.messages;
}

// The log has a line per call with the source name, MODE, profile, entry point, Flags1 and
// the result; FAIL_AT refuses only the call of its number.
TEST_F(Sm3Test, LogsEveryCallAndRefusesTheCallFailAtNames) {
    // SetUp has loaded the DLL by now, so the test relies on the environment being read when a
    // call is made and not at load time.
    SetEnvironmentVariableA("TB_COMPILER_LOG", log_path().c_str());
    SetEnvironmentVariableA("TB_COMPILER_FAIL_AT", "3");
    EXPECT_EQ(
        compile(kPixelShader, "ps_3_0", "2", "picture.hlsl", "main", D3DCOMPILE_OPTIMIZATION_LEVEL3)
            .hr,
        S_OK);
    // The source fails by itself, as x is not declared. It still counts as call 2, which makes the
    // next call the third. The null mode and the null name each appear as "-" in the log.
    EXPECT_EQ(
        compile("float4 main() : COLOR0 { return x; }", "vs_3_0", nullptr, nullptr, "vsmain").hr,
        E_FAIL);
    const Compiled refused = compile(kPixelShader, "ps_3_0", "1", "picture.hlsl");
    EXPECT_EQ(refused.hr, E_FAIL);
    EXPECT_TRUE(refused.code.empty());
    EXPECT_EQ(refused.messages, "fixture: refused call 3\n");
    EXPECT_TRUE(refused.messages_terminated);
    // Call 4 shows that the refusal does not last. The empty MODE is logged as two quotes, and the
    // space in the name as an underscore, so a line still splits into fields at its spaces.
    const Compiled after = compile(kVertexShader, "vs_3_0", "", "my shader.hlsl", "main",
                                   D3DCOMPILE_DEBUG | D3DCOMPILE_PACK_MATRIX_ROW_MAJOR);
    EXPECT_EQ(after.hr, S_OK);
    EXPECT_FALSE(after.code.empty());
    // The flags are logged as their sum: optimization level 3 is 0x8000, and debug 0x1 with
    // row-major packing 0x8 gives 0x9. The DLL is still loaded while the file is read, so each
    // line has to be written out by the time its call returns.
    EXPECT_EQ(read_file(log_path()), "picture.hlsl 2 ps_3_0 main 0x8000 ok\n"
                                     "- - vs_3_0 vsmain 0x0 error\n"
                                     "picture.hlsl 1 ps_3_0 main 0x0 refused\n"
                                     "my_shader.hlsl \"\" vs_3_0 main 0x9 ok\n");
}

TEST_F(Sm3Test, WarnAddsAWarningToEverySuccessfulCall) {
    SetEnvironmentVariableA("TB_COMPILER_WARN", "1");
    const Compiled with_mode = compile(kPixelShader, "ps_3_0", "3");
    EXPECT_EQ(with_mode.hr, S_OK);
    EXPECT_FALSE(with_mode.code.empty());
    // A search and not a comparison, which leaves room for messages of the compiler itself next to
    // the fixture's line.
    EXPECT_NE(with_mode.messages.find("fixture: warning for MODE=3\n"), std::string::npos)
        << with_mode.messages;
    EXPECT_NE(compile(kPixelShader, "ps_3_0").messages.find("fixture: warning for MODE=-"),
              std::string::npos);
    // A failing call keeps the compiler's own error text and gets no fixture warning added to it.
    const Compiled broken = compile("float4 main() : COLOR0 { return x; }", "ps_3_0", "3");
    EXPECT_EQ(broken.hr, E_FAIL);
    EXPECT_FALSE(broken.messages.empty());
    EXPECT_EQ(broken.messages.find("fixture:"), std::string::npos) << broken.messages;
}

TEST_F(CompilerTest, WithoutVkd3dshEveryCallFailsSayingSo) {
    // Installs the one DLL directly and not through install_compiler, so that vkd3dsh.dll is not
    // beside it. The fixture is CompilerTest for the same reason: this test also runs in a build
    // that has no vkd3dsh.dll.
    install("compiler\\d3dcompiler_47.dll", dir, "d3dcompiler_47.dll");
    module = LoadLibraryA((dir + "\\d3dcompiler_47.dll").c_str());
    ASSERT_TRUE(module);
    d3d_compile = export_of<CompileFn>(module, "D3DCompile");
    SetEnvironmentVariableA("TB_COMPILER_LOG", log_path().c_str());
    // The second call checks that the failure repeats with the same message and gets its own line
    // in the log.
    for (int i = 0; i < 2; ++i) {
        const Compiled out = compile(kPixelShader, "ps_3_0", "1");
        EXPECT_EQ(out.hr, E_FAIL);
        EXPECT_TRUE(out.code.empty());
        EXPECT_NE(out.messages.find("vkd3dsh.dll"), std::string::npos) << out.messages;
    }
    EXPECT_EQ(read_file(log_path()), "shader.hlsl 1 ps_3_0 main 0x0 no-vkd3dsh\n"
                                     "shader.hlsl 1 ps_3_0 main 0x0 no-vkd3dsh\n");
}

TEST_F(CompilerTest, TheNoexportVariantLacksOnlyD3DCompile) {
    for (bool with_export : {true, false}) {
        // load overwrites the handle, so the copy from the previous round is freed first. The copy
        // of the last round is left to TearDown.
        if (module)
            FreeLibrary(module);
        // A new folder for each variant, because both are installed under the same file name.
        dir = make_game_dir();
        ASSERT_TRUE(load(with_export));
        EXPECT_EQ(d3d_compile != nullptr, with_export);
        const auto create_blob = export_of<CreateBlobFn>(module, "D3DCreateBlob");
        ASSERT_TRUE(create_blob);
        ID3DBlob* blob = nullptr;
        ASSERT_EQ(create_blob(12, &blob), S_OK);
        ASSERT_TRUE(blob);
        EXPECT_EQ(blob->GetBufferSize(), 12u);
        EXPECT_EQ(std::string(static_cast<const char*>(blob->GetBufferPointer()), 12),
                  std::string(12, '\0'));
        // QueryInterface adds a reference to the one from D3DCreateBlob, making two, so the
        // releases below must return 1 and then 0. ID3DBlob is another name for ID3D10Blob, hence
        // the same pointer.
        void* same = nullptr;
        EXPECT_EQ(blob->QueryInterface(__uuidof(ID3D10Blob), &same), S_OK);
        EXPECT_EQ(same, blob);
        EXPECT_EQ(blob->Release(), 1u);
        EXPECT_EQ(blob->Release(), 0u);
    }
}

// A device of this process's own draws a full-screen quad with the two shaders into a small
// target, the texture's two levels red and green.
class RenderTest : public Sm3Test {
  protected:
    // Released in the reverse order of open_device: the device, then the Direct3D object, then the
    // window they used. The null checks matter because TearDown also runs after a skipped SetUp or
    // an open_device that stopped halfway.
    void TearDown() override {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        if (window)
            DestroyWindow(window);
        Sm3Test::TearDown();
    }
    void open_device() {
        // The window is never shown. The device needs one, but the drawing goes to a render target
        // of its own.
        window = CreateWindowA("STATIC", "compiler test", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr,
                               nullptr, nullptr);
        ASSERT_TRUE(window);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_TRUE(d3d);
        // The zeroed fields count as well: a back buffer of size 0 takes the size of the window's
        // client area, the unknown format takes the desktop's, and no depth buffer is made.
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.BackBufferFormat = D3DFMT_UNKNOWN;
        pp.hDeviceWindow = window;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
                  S_OK);
    }
    // The colour (A, R, G, B) of the target's middle after drawing with these constants.
    std::vector<int> draw(const float params[4]) {
        // Everything is made anew for each call and released at its end. The result is empty when
        // an object could not be made or the copy could not be locked, so callers must check its
        // size before they index it.
        const Compiled vs = compile(kVertexShader, "vs_3_0");
        const Compiled ps = compile(kPixelShader, "ps_3_0");
        IDirect3DVertexShader9* vertex = nullptr;
        IDirect3DPixelShader9* pixel = nullptr;
        IDirect3DTexture9* texture = nullptr;
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* copy = nullptr;
        IDirect3DVertexDeclaration9* declaration = nullptr;
        std::vector<int> argb;
        EXPECT_EQ(device->CreateVertexShader(vs.code.data(), &vertex), S_OK);
        EXPECT_EQ(device->CreatePixelShader(ps.code.data(), &pixel), S_OK);
        // Two levels, 4x4 and 2x2. The managed pool lets both be locked and filled directly.
        EXPECT_EQ(
            device->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
            S_OK);
        // The target is not lockable, so its pixels are read through the surface in system memory
        // below. GetRenderTargetData needs the two to agree in size and format.
        EXPECT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                             &target, nullptr),
                  S_OK);
        EXPECT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                      &copy, nullptr),
                  S_OK);
        // The position takes bytes 0 to 15 and the texture coordinate bytes 16 to 23, so a vertex
        // is 24 bytes, the size of one row of quad.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
            {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), S_OK);
        // The checks above are EXPECTs, so a failed creation arrives here as a null pointer.
        // Drawing is left out then, and the objects that were made are still released below.
        if (vertex && pixel && texture && target && copy && declaration) {
            for (UINT level = 0; level < 2; ++level) {
                D3DLOCKED_RECT rect;
                EXPECT_EQ(texture->LockRect(level, &rect, nullptr, 0), S_OK);
                const UINT side = 4 >> level;
                // Rows are Pitch bytes apart, which may be more than side * 4, so the row is found
                // in bytes and the texel in DWORDs. The values are A8R8G8B8: opaque red for level
                // 0, opaque green for level 1.
                for (UINT y = 0; y < side; ++y)
                    for (UINT x = 0; x < side; ++x)
                        reinterpret_cast<DWORD*>(static_cast<char*>(rect.pBits) +
                                                 y * rect.Pitch)[x] =
                            level == 0 ? 0xFFFF0000 : 0xFF00FF00;
                texture->UnlockRect(level);
            }
            const float quad[4][6] = {
                {-1, 1, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 0}, {-1, -1, 0, 1, 0, 1}, {1, -1, 0, 1, 1, 1}};
            device->SetRenderTarget(0, target);
            // Cleared to zero in all channels, so a quad that fails to cover the middle shows up
            // as a missing red or green.
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            device->BeginScene();
            device->SetVertexDeclaration(declaration);
            device->SetVertexShader(vertex);
            device->SetPixelShader(pixel);
            device->SetPixelShaderConstantF(0, params, 1);
            device->SetTexture(0, texture);
            // Point sampling returns a texel unblended. The mip filter must be set as well: with
            // D3DTEXF_NONE the device stays on level 0 and the read of level 1 would come out red.
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
            // With culling off the winding of the strip does not matter, and there is no depth
            // buffer to test against.
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            device->SetRenderState(D3DRS_ZENABLE, FALSE);
            EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), S_OK);
            device->EndScene();
            EXPECT_EQ(device->GetRenderTargetData(target, copy), S_OK);
            D3DLOCKED_RECT rect;
            if (SUCCEEDED(copy->LockRect(&rect, nullptr, D3DLOCK_READONLY))) {
                // Row 4, column 4 of the 8x8 target, well inside the quad.
                const DWORD c = reinterpret_cast<const DWORD*>(static_cast<char*>(rect.pBits) +
                                                               4 * rect.Pitch)[4];
                // Takes the DWORD apart from the top byte down: 0x00FF0040 becomes {0, 255, 0,
                // 64}.
                argb = {static_cast<int>(c >> 24), static_cast<int>(c >> 16 & 0xFF),
                        static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF)};
                copy->UnlockRect();
            }
        }
        // The device may still have these objects set; it keeps what it needs of them, and the
        // next draw sets its own.
        for (IUnknown* u :
             std::initializer_list<IUnknown*>{vertex, pixel, texture, target, copy, declaration})
            if (u)
                u->Release();
        return argb;
    }

    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// tex2Dlod reads the level it is given, frac and sin compute what they should.
TEST_F(RenderTest, Tex2DlodReadsTheLevelItIsGiven) {
    open_device();
    // Red and green tell which level was read. Blue is 0.25 * 255 = 63.75, rounded to 64. The
    // shader overwrites blue and alpha, so the texture's own values for them do not show.
    const struct {
        float level;
        std::vector<int> argb; // frac(2.25) = 0.25 in blue; sin(-pi / 2) * 0.5 + 0.5 = 0 in alpha
    } cases[] = {{0, {0, 255, 0, 64}}, {1, {0, 0, 255, 64}}};
    for (const auto& c : cases) {
        // With a step of 0 the four reads hit the same place, so their average is the texel
        // itself.
        const float params[4] = {0, c.level, 2.25f, -1.5707963f};
        const std::vector<int> got = draw(params);
        ASSERT_EQ(got.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.argb[i], 2) << "level " << c.level << " channel " << i;
    }
}

// hlslc prints the size and the instructions of what it compiled, or the messages; --out
// writes the byte code.
TEST(HlslcTest, PrintsTheByteCodesSizeAndInstructionsOrTheMessages) {
    if (!have_vkd3dsh())
        GTEST_SKIP() << "no vkd3dsh.dll in the build: scripts/sm3-compiler.sh builds it";
    const std::string dir = make_game_dir();
    ASSERT_TRUE(write_file(dir + "\\good.hlsl", kPixelShader));
    ASSERT_TRUE(write_file(dir + "\\bad.hlsl", "float4 main() : COLOR0 { return x; }\n"));
    // Runs hlslc in dir; its output and exit code.
    auto run = [&](const std::string& args, DWORD& code) {
        const std::string out_path = dir + "\\hlslc-out.txt";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out;
        si.hStdError = out;
        PROCESS_INFORMATION pi{};
        // Built up in steps: GCC 12 sees an overlap that is none in "\"" + std::string.
        std::string cmdline = bin_dir() + "\\compiler\\hlslc.exe\" " + args;
        cmdline.insert(cmdline.begin(), '"');
        code = 0xFFFFFFFF;
        if (CreateProcessA(nullptr, cmdline.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(),
                           &si, &pi)) {
            WaitForSingleObject(pi.hProcess, 60000);
            GetExitCodeProcess(pi.hProcess, &code);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
        }
        CloseHandle(out);
        return read_file(out_path);
    };
    DWORD code = 0;
    const std::string good = run("good.hlsl ps_3_0 1", code);
    EXPECT_EQ(code, 0u) << good;
    EXPECT_EQ(good.rfind("OK bytes ", 0), 0u) << good;
    EXPECT_NE(good.find(" (4 texture)"), std::string::npos) << good;
    // --out writes the byte code whose size it prints; a file it cannot write fails the call.
    const std::string written = run("--out good.bin good.hlsl ps_3_0 1", code);
    EXPECT_EQ(code, 0u) << written;
    unsigned bytes = 0;
    ASSERT_EQ(std::sscanf(written.c_str(), "OK bytes %u", &bytes), 1) << written;
    const std::string bin = read_file(dir + "\\good.bin");
    EXPECT_EQ(bin.size(), bytes);
    EXPECT_EQ(bin.substr(0, 4), std::string("\x00\x03\xff\xff", 4)) << "ps_3_0's version token";
    const std::string unwritable = run("--out no\\such\\folder\\good.bin good.hlsl ps_3_0 1", code);
    EXPECT_EQ(code, 1u) << unwritable;
    EXPECT_NE(unwritable.find("hlslc: cannot write no\\such\\folder\\good.bin"), std::string::npos)
        << unwritable;
    const std::string listed = run("--asm good.hlsl ps_3_0", code);
    EXPECT_EQ(code, 0u) << listed;
    EXPECT_GT(std::count(listed.begin(), listed.end(), '\n'), 10) << listed;
    EXPECT_NE(listed.find("texldl"), std::string::npos) << listed;
    const std::string bad = run("bad.hlsl ps_3_0", code);
    EXPECT_EQ(code, 1u) << bad;
    EXPECT_NE(bad.find("bad.hlsl:1:"), std::string::npos) << bad;
    EXPECT_NE(bad.find("FAILED 0x80004005"), std::string::npos) << bad;
}

// The built-in shader i of the build (generated/shaders/I-SOURCE-MODE.bin) and hlslc's output
// when it compiled it; empty when there is none.
struct Builtin {
    std::string code, hlslc;
};
Builtin builtin_shader(int i) {
    const std::string folder = paths::dir_of(bin_dir()) + "\\generated\\shaders\\";
    WIN32_FIND_DATAA found{};
    HANDLE h = FindFirstFileA((folder + std::to_string(i) + "-*.bin.txt").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    FindClose(h);
    const std::string txt = folder + found.cFileName;
    return {read_file(txt.substr(0, txt.size() - 4)), read_file(txt)};
}

// The core's count of instruction slots (core/render/shader_slots.cpp), which the device's
// slots are held against, is hlslc's count for each of the six built-in shaders.
TEST(ShaderSlotsTest, CountsTheBuiltInShadersAsHlslcDoes) {
    for (int i = 0; i < 6; ++i) {
        const Builtin b = builtin_shader(i);
        ASSERT_FALSE(b.code.empty()) << "built-in shader " << i;
        const size_t at = b.hlslc.find("OK bytes ");
        unsigned bytes = 0, instructions = 0, texture = 0;
        ASSERT_NE(at, std::string::npos) << b.hlslc;
        ASSERT_EQ(std::sscanf(b.hlslc.c_str() + at, "OK bytes %u instructions %u (%u texture)",
                              &bytes, &instructions, &texture),
                  3)
            << b.hlslc;
        EXPECT_EQ(b.code.size(), bytes) << i;
        shader_slots::Counts c{};
        ASSERT_TRUE(shader_slots::count(b.code.data(), b.code.size(), &c)) << i;
        EXPECT_EQ(c.instructions, instructions) << i;
        EXPECT_EQ(c.texture, texture) << i;
    }
}

// Code that is no shader model 2 or 3 byte code, or is cut short, is not counted; a comment
// is passed over whatever its tokens look like.
TEST(ShaderSlotsTest, CountsOnlyWholeShaderModel2And3Code) {
    const std::string display = builtin_shader(3).code;
    ASSERT_GT(display.size(), 16u);
    std::vector<uint32_t> t(display.size() / 4);
    std::memcpy(t.data(), display.data(), display.size());
    shader_slots::Counts whole{};
    ASSERT_TRUE(shader_slots::count(t.data(), t.size() * 4, &whole));
    ASSERT_GT(whole.texture, 0u);
    shader_slots::Counts c{};
    EXPECT_FALSE(shader_slots::count(t.data(), (t.size() - 1) * 4, &c)) << "no end token";
    EXPECT_FALSE(shader_slots::count(t.data(), 8, &c)) << "cut in the first instruction";
    EXPECT_FALSE(shader_slots::count(nullptr, 0, &c));
    std::vector<uint32_t> other = t;
    other[0] = 0xFFFF0104; // ps_1_4: its tokens do not give the instructions' lengths
    EXPECT_FALSE(shader_slots::count(other.data(), other.size() * 4, &c));
    other[0] = 0xFFFF0400;
    EXPECT_FALSE(shader_slots::count(other.data(), other.size() * 4, &c));
    // A comment of two tokens after the version token, each a texld as far as its bits go.
    std::vector<uint32_t> commented = {t[0], 0x0002FFFE, 0x03000042, 0x03000042};
    commented.insert(commented.end(), t.begin() + 1, t.end());
    ASSERT_TRUE(shader_slots::count(commented.data(), commented.size() * 4, &c));
    EXPECT_EQ(c.instructions, whole.instructions);
    EXPECT_EQ(c.texture, whole.texture);
    // An instruction whose length runs past the end.
    std::vector<uint32_t> overrun = {t[0], 0x0F000001, 0x0000FFFF};
    EXPECT_FALSE(shader_slots::count(overrun.data(), overrun.size() * 4, &c));
}

// The stand-in game without the mod, the environment of the test passed on to it.
class CompilerGameTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = make_game_dir(); }
    void TearDown() override {
        // The tests stop the game themselves on their normal way out, so this is often a second
        // stop; it is needed when an ASSERT left the test early.
        stop(game);
        for (const char* name :
             {"WINE_D3D_CONFIG", "TB_COMPILER_LOG", "TB_COMPILER_FAIL_AT", "TB_COMPILER_WARN"})
            SetEnvironmentVariableA(name, nullptr);
    }
    std::string dir;
    Game game;
};

// Wine's Direct3D reports 512 slots with its default OpenGL context, and more than a thousand
// (1048576) with a compatibility context of OpenGL 3.1, which WINE_D3D_CONFIG asks for in the
// game's Windows environment (MESA_GL_VERSION_OVERRIDE does too, but only from the Unix environment
// Wine starts with: a Windows process does not pass it on to the processes it starts).
TEST_F(CompilerGameTest, CapsReportsShaderModel3SlotsAsTheEnvironmentAsks) {
    const struct {
        const char* d3d_config;
        unsigned min_slots, max_slots;
    } cases[] = {{"", 512, 512},
                 {"MaxVersionGL=0x30002", 512, 512},
                 {"MaxVersionGL=0x30001", 1024, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        SetEnvironmentVariableA("WINE_D3D_CONFIG", *c.d3d_config ? c.d3d_config : nullptr);
        ASSERT_TRUE(start(game, dir));
        const std::string caps = ok_answer(game, "caps");
        unsigned ps = 0, vs = 0, ps_slots = 0, vs_slots = 0;
        ASSERT_EQ(std::sscanf(caps.c_str(), "ps %x slots %u vs %x slots %u", &ps, &ps_slots, &vs,
                              &vs_slots),
                  4)
            << caps;
        EXPECT_EQ(ps, 0xFFFF0300u) << caps;
        EXPECT_EQ(vs, 0xFFFE0300u) << caps;
        for (unsigned slots : {ps_slots, vs_slots}) {
            EXPECT_GE(slots, c.min_slots) << c.d3d_config << ": " << caps;
            EXPECT_LE(slots, c.max_slots) << c.d3d_config << ": " << caps;
        }
        stop(game);
    }
    // The stand-in's caps report the slots it is told, for the pixel and the vertex shaders,
    // and the device's own again with 0.
    SetEnvironmentVariableA("WINE_D3D_CONFIG", nullptr);
    ASSERT_TRUE(start(game, dir));
    EXPECT_EQ(command(game, "device_slots 4096 3"), "ok");
    EXPECT_EQ(ok_answer(game, "caps"), "ps FFFF0300 slots 4096 vs FFFE0300 slots 3");
    EXPECT_EQ(command(game, "device_slots 2000"), "ok");
    EXPECT_EQ(ok_answer(game, "caps"), "ps FFFF0300 slots 2000 vs FFFE0300 slots 2000");
    EXPECT_EQ(command(game, "device_slots 0"), "ok");
    EXPECT_EQ(ok_answer(game, "caps"), "ps FFFF0300 slots 512 vs FFFE0300 slots 512");
    EXPECT_EQ(command(game, "device_slots"),
              "err device_slots takes the pixel and vertex shader slots");
}

// Without a d3dcompiler_47.dll in its folder the game finds none (not Wine's own); with the
// variant without the export it finds no D3DCompile; with ours its shaders compile and are
// created on its device, the fixture taking its settings from the game's environment.
TEST_F(CompilerGameTest, FindsOnlyTheCompilerInItsFolder) {
    ASSERT_TRUE(write_file(dir + "\\picture.hlsl", kPixelShader));
    ASSERT_TRUE(write_file(dir + "\\quad.hlsl", kVertexShader));
    ASSERT_TRUE(start(game, dir));
    // Error 126 is Windows' "module not found", so the load itself failed and not a later step.
    EXPECT_EQ(command(game, "shader picture.hlsl ps_3_0 1"),
              "err no d3dcompiler_47.dll (error 126)");
    stop(game);

    // The three stages share one folder and differ in the compiler installed there. The game is
    // stopped before each change, as a DLL in use cannot be replaced.
    install_compiler(dir, false);
    ASSERT_TRUE(start(game, dir));
    EXPECT_EQ(command(game, "shader picture.hlsl ps_3_0 1"),
              "err no D3DCompile in d3dcompiler_47.dll");
    stop(game);

    // The skip stands here and not in SetUp, so the two stages above run in a build without
    // vkd3dsh.dll as well.
    if (!have_vkd3dsh())
        GTEST_SKIP() << "no vkd3dsh.dll in the build: scripts/sm3-compiler.sh builds it";
    install_compiler(dir);
    const std::string log = dir + "\\compiler-log.txt";
    SetEnvironmentVariableA("TB_COMPILER_LOG", log.c_str());
    SetEnvironmentVariableA("TB_COMPILER_FAIL_AT", "3");
    SetEnvironmentVariableA("TB_COMPILER_WARN", "1");
    ASSERT_TRUE(start(game, dir));
    const std::string ps = command(game, "shader picture.hlsl ps_3_0 1");
    EXPECT_EQ(ps.rfind("ok bytes ", 0), 0u) << ps;
    EXPECT_NE(ps.find(" messages fixture: warning for MODE=1"), std::string::npos) << ps;
    const std::string vs = command(game, "shader quad.hlsl vs_3_0");
    EXPECT_EQ(vs.rfind("ok bytes ", 0), 0u) << vs;
    // The third shader command is the third compile call of this process: the count carries on
    // from one command to the next, and the two successes before it used up 1 and 2.
    EXPECT_EQ(command(game, "shader picture.hlsl ps_3_0 2"),
              "err D3DCompile 0x80004005 fixture: refused call 3");
    stop(game);
    // Three commands give exactly three lines, so a command compiles once and does not try again
    // after a refusal. The flags 0x8000 show that the game asks for optimization level 3.
    EXPECT_EQ(read_file(log), "picture.hlsl 1 ps_3_0 main 0x8000 ok\n"
                              "quad.hlsl - vs_3_0 main 0x8000 ok\n"
                              "picture.hlsl 2 ps_3_0 main 0x8000 refused\n");
}

} // namespace
