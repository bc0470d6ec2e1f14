// Immediate mode and the draw calls: batching of the vertex buffer, the
// draw calls each primitive kind makes, geometry, vertex blending, effects
// and the replay of pass levels.
#include <gtest/gtest.h>

#include <vector>

#include "engine/render/d3d_buffers.h"
#include "engine/render/d3d_shaders.h"
#include "engine/render/immediate.h"
#include "engine/render/texture_stage.h"
#include "tests/engine/render/state_recorder.h"

namespace {

using render_test::MockEffect;
using render_test::MockIndexBuffer;
using render_test::MockVertexBuffer;
using render_test::StateRecorderTest;
using ::testing::_;
using ::testing::DoAll;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;

// An engine vertex buffer that keeps each batch written between a lock and
// an unlock.
class RecordingVertexBuffer : public CVertexBuffer {
 public:
  RecordingVertexBuffer(uint32_t count, CVertexFormat format = CVertexFormat(0x2011, 2))
      : CVertexBuffer(count, format, 0x100) {}
  int32_t Lock(uint32_t, uint32_t, uint32_t) override {
    locked = true;
    current.assign(m_vertexCount, CVertexRecord{});
    written = 0;
    return 0;
  }
  CVertexRecord& GetVertex(CVertexRecord& out, uint32_t index) override { return out = current.at(index); }
  void SetVertex(uint32_t index, const CVertexRecord& record) override {
    ASSERT_TRUE(locked);
    ASSERT_LT(index, m_vertexCount);
    current[index] = record;
    written = std::max(written, index + 1);
  }
  void* GetData() override { return current.data(); }
  int32_t Unlock() override {
    locked = false;
    current.resize(written);
    batches.push_back(current);
    return 0;
  }

  bool locked = false;
  uint32_t written = 0;
  std::vector<CVertexRecord> current;
  std::vector<std::vector<CVertexRecord>> batches;
};

class ImmediateTest : public StateRecorderTest {
 protected:
  void SetUp() override {
    StateRecorderTest::SetUp();
    buffer = AddReference(new RecordingVertexBuffer(32));
    SetDefaultImmediateVertexBuffer(buffer);
    SetImmediateVertexBuffer(nullptr);
  }
  void TearDown() override {
    SetDefaultImmediateVertexBuffer(nullptr);
    SetImmediateVertexBuffer(nullptr);
    ReleaseReference(buffer);
    StateRecorderTest::TearDown();
  }
  std::vector<std::string> Draws() const {
    std::vector<std::string> out;
    for (const std::string& l : log)
      if (l.rfind("draw", 0) == 0) out.push_back(l);
    return out;
  }
  static std::string Draw(D3DPRIMITIVETYPE type, UINT count) {
    return "draw " + std::to_string(type) + " 0 " + std::to_string(count);
  }

  RecordingVertexBuffer* buffer = nullptr;
};

TEST_F(ImmediateTest, ThirtyTwoPointsAreOneBatchDrawnWhenTheLastIsEmitted) {
  Begin(kPrimitivePoints);
  for (int i = 0; i < 32; ++i) Vertex2(float(i), 0);
  EXPECT_EQ(Draws(), std::vector<std::string>{Draw(D3DPT_POINTLIST, 32)});
  End();
  EXPECT_EQ(Draws().size(), 1u) << "End finds nothing left to draw";

  log.clear();
  Begin(kPrimitivePoints);
  for (int i = 0; i < 33; ++i) Vertex2(float(i), 0);
  End();
  EXPECT_EQ(Draws(), (std::vector<std::string>{Draw(D3DPT_POINTLIST, 32), Draw(D3DPT_POINTLIST, 1)}));
}

TEST_F(ImmediateTest, ALongTriangleStripCarriesItsLastTwoVertices) {
  Begin(kPrimitiveTriangleStrip);
  for (int i = 0; i < 40; ++i) Vertex(float(i), 0, 0);
  End();
  EXPECT_EQ(Draws(), (std::vector<std::string>{Draw(D3DPT_TRIANGLESTRIP, 28), Draw(D3DPT_TRIANGLESTRIP, 10)}));
  ASSERT_EQ(buffer->batches.size(), 2u);
  ASSERT_EQ(buffer->batches[0].size(), 30u);
  ASSERT_EQ(buffer->batches[1].size(), 12u);
  EXPECT_EQ(buffer->batches[1][0].position[0], 28.0f);
  EXPECT_EQ(buffer->batches[1][1].position[0], 29.0f);
  EXPECT_EQ(buffer->batches[1][11].position[0], 39.0f);
}

TEST_F(ImmediateTest, ALongTriangleFanKeepsTurningAroundItsCentre) {
  Begin(kPrimitiveTriangleFan);
  for (int i = 0; i < 40; ++i) Vertex(float(i), 0, 0);
  End();
  EXPECT_EQ(Draws(), (std::vector<std::string>{Draw(D3DPT_TRIANGLEFAN, 30), Draw(D3DPT_TRIANGLEFAN, 8)}));
  ASSERT_EQ(buffer->batches.size(), 2u);
  ASSERT_EQ(buffer->batches[1].size(), 10u);
  EXPECT_EQ(buffer->batches[1][0].position[0], 0.0f) << "the centre";
  EXPECT_EQ(buffer->batches[1][1].position[0], 31.0f);
  EXPECT_EQ(buffer->batches[1][2].position[0], 32.0f);
}

TEST_F(ImmediateTest, ALineLoopClosesOnItsFirstVertex) {
  Begin(kPrimitiveLineLoop);
  Vertex2(1, 0);
  Vertex2(2, 0);
  Vertex2(3, 0);
  End();
  EXPECT_EQ(Draws(), std::vector<std::string>{Draw(D3DPT_LINESTRIP, 3)});
  ASSERT_EQ(buffer->batches.size(), 1u);
  ASSERT_EQ(buffer->batches[0].size(), 4u);
  EXPECT_EQ(buffer->batches[0][3].position[0], 1.0f);
}

TEST_F(ImmediateTest, PrimitiveCountsOfEachKind) {
  const struct {
    int32_t kind;
    int vertices;
    std::string draw;
  } cases[] = {
      {kPrimitiveTriangles, 4, Draw(D3DPT_TRIANGLELIST, 1)},  // the fourth vertex is written, not drawn
      {kPrimitiveLines, 5, Draw(D3DPT_LINELIST, 2)},
      {kPrimitiveLineStrip, 4, Draw(D3DPT_LINESTRIP, 3)},
      {kPrimitiveTriangleFan, 5, Draw(D3DPT_TRIANGLEFAN, 3)},
  };
  for (const auto& c : cases) {
    log.clear();
    Begin(c.kind);
    for (int i = 0; i < c.vertices; ++i) Vertex(0, 0, 0);
    End();
    EXPECT_EQ(Draws(), std::vector<std::string>{c.draw}) << c.kind;
  }
  // A kind outside the tables draws nothing and writes nothing.
  log.clear();
  buffer->batches.clear();
  Begin(9);
  Vertex(0, 0, 0);
  End();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(buffer->batches.empty());
  EXPECT_EQ(PrimitiveCount(kPrimitiveTriangleStrip, 1), 0u);
}

TEST_F(ImmediateTest, TheCurrentVertexCarriesEveryAttribute) {
  Begin(kPrimitivePoints);
  Normal(0, 1, 0);
  Color(CColor32(0x11223344));
  SetSpecularColor(CColor32(0x55667788));
  TexCoord1(0, 0.5f);
  TexCoord(1, 0.25f, 0.75f);
  TexCoord3(7, 1, 2, 3);
  TexCoord(8, 9, 9);  // no such set
  BlendWeight(2, 0.5f, 7);
  Vertex4(1, 2, 3, 4);
  End();
  ASSERT_EQ(buffer->batches.size(), 1u);
  const CVertexRecord& v = buffer->batches[0][0];
  EXPECT_EQ(v.normal[1], 1.0f);
  EXPECT_EQ(v.diffuse, 0x11223344u);
  EXPECT_EQ(v.specular, 0x55667788u);
  EXPECT_EQ(v.texture[0][0], 0.5f);
  EXPECT_EQ(v.texture[0][1], 0.0f);
  EXPECT_EQ(v.texture[0][3], 1.0f);
  EXPECT_EQ(v.texture[1][1], 0.75f);
  EXPECT_EQ(v.texture[7][2], 3.0f);
  EXPECT_EQ(v.blendWeights[2], 0.5f);
  EXPECT_EQ(v.blendIndices[2], 7);
  EXPECT_EQ(v.w, 4.0f);
  Vertex2(5, 6);  // outside Begin and End nothing is written
  EXPECT_EQ(GetCurrentVertex().w, 1.0f);
  EXPECT_EQ(GetCurrentVertex().position[2], 0.0f);
}

TEST_F(ImmediateTest, TheColourOverrideReplacesVertexColours) {
  SetColorOverride(true);
  SetConstantColor(CColor(1, 0, 0, 1));
  Begin(kPrimitivePoints);
  Color(CColor32(0xFF00FF00));
  Vertex2(0, 0);
  End();
  EXPECT_EQ(buffer->batches.at(0).at(0).diffuse, 0xFFFF0000u);
}

TEST_F(ImmediateTest, AnotherImmediateBufferAndBackToTheDefault) {
  RecordingVertexBuffer* small = AddReference(new RecordingVertexBuffer(7));
  SetImmediateVertexBuffer(small);
  EXPECT_EQ(GetImmediateVertexBuffer(), small);
  Begin(kPrimitiveTriangles);  // capacity 6
  for (int i = 0; i < 7; ++i) Vertex(0, 0, 0);
  End();
  EXPECT_EQ(Draws(), (std::vector<std::string>{Draw(D3DPT_TRIANGLELIST, 2)}));
  ASSERT_EQ(small->batches.size(), 2u);
  EXPECT_EQ(small->batches[1].size(), 1u);
  SetImmediateVertexBuffer(nullptr);
  EXPECT_EQ(GetImmediateVertexBuffer(), buffer);
  ReleaseReference(small);
}

TEST_F(ImmediateTest, ADrawOfNothingSendsNothing) {
  SetPrimitive(kPrimitiveTriangles, 0);
  DrawPrimitives();
  EXPECT_TRUE(log.empty());
}

TEST_F(ImmediateTest, RetainedIndexedDrawOnDirect3DBuffers) {
  NiceMock<MockVertexBuffer> vb;
  NiceMock<MockIndexBuffer> ib;
  ON_CALL(dev, CreateVertexBuffer).WillByDefault(DoAll(SetArgPointee<4>(&vb), Return(D3D_OK)));
  ON_CALL(dev, CreateIndexBuffer).WillByDefault(DoAll(SetArgPointee<4>(&ib), Return(D3D_OK)));
  auto* vertices =
      AddReference(new CDirect3DStaticVertexBuffer(24, CVertexFormat(0x11, 0), 0, device.get()));  // position, normal
  auto* indices = AddReference(new CDirect3DIndexBuffer(36, 0, device.get()));
  Apply();
  SetStreamSource(0, vertices);
  SetIndices(indices, 6);
  SetPrimitive(kPrimitiveTriangles, 36);
  SetClipPlane(true, 1, 0, 0, 0);
  log.clear();
  DrawPrimitives();
  EXPECT_TRUE(Has("stream 0 0 24"));
  EXPECT_TRUE(Has("fvf " + std::to_string(D3DFVF_XYZ | D3DFVF_NORMAL)));
  EXPECT_TRUE(Has("indices"));
  EXPECT_TRUE(Has("clip 0 1.000000"));
  EXPECT_TRUE(Has(RS(D3DRS_CLIPPLANEENABLE, 1)));
  EXPECT_EQ(Draws(), std::vector<std::string>{"drawi 4 0 0 24 6 12"});

  // In vertex-shader mode the vertex format is not sent.
  SetVertexShaderMode(1);
  log.clear();
  DrawPrimitives();
  EXPECT_TRUE(Has("stream 0 0 24"));
  EXPECT_EQ(Count("fvf"), 0);
  SetStreamSource(0, nullptr);
  SetIndices(nullptr, 0);
  ReleaseReference(indices);
  ReleaseReference(vertices);
}

TEST_F(ImmediateTest, VertexBlendingSendsThePaletteAroundTheDraw) {
  RecordingVertexBuffer* skinned = AddReference(new RecordingVertexBuffer(3, CVertexFormat(0x201, 0)));
  SetStreamSource(0, skinned);
  SetPrimitive(kPrimitiveTriangles, 3);
  SetBlendMatrixCount(2);
  SetMatrix(kMatrixPalette0 + 1, CMatrix(C3DVector(1, 0, 0)));
  DrawPrimitives();
  std::vector<std::string> expectedOrder = {"software 1", RS(D3DRS_INDEXEDVERTEXBLENDENABLE, 1),
                                            RS(D3DRS_VERTEXBLEND, 1)};
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), expectedOrder);
  EXPECT_TRUE(Has(XF(D3DTS_WORLDMATRIX(0))));
  EXPECT_TRUE(Has(XF(D3DTS_WORLDMATRIX(1))));
  EXPECT_EQ(transforms.back().m[3][0], 1.0f);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{Draw(D3DPT_TRIANGLELIST, 1), RS(D3DRS_VERTEXBLEND, 0),
                                      RS(D3DRS_INDEXEDVERTEXBLENDENABLE, 0), "software 0"}));
  // Without palette matrices the draw is plain.
  SetBlendMatrixCount(0);
  log.clear();
  DrawPrimitives();
  EXPECT_EQ(Count("software"), 0);
  SetStreamSource(0, nullptr);
  ReleaseReference(skinned);
}

TEST_F(ImmediateTest, AnEffectRunsItsPassesWithItsParameters) {
  NiceMock<MockEffect> fx;
  auto* effect = AddReference(new CDirect3DEffect(device.get()));
  RecordingVertexBuffer* quad = AddReference(new RecordingVertexBuffer(4));
  SetStreamSource(0, quad);
  SetPrimitive(kPrimitiveTriangleStrip, 4);
  SetEffect(effect);
  DrawPrimitives();
  EXPECT_TRUE(Draws().empty()) << "an effect without an effect object draws nothing";

  effect->SetEffectObject(&fx);
  const D3DXHANDLE world = "modelMatrix", time = "time", light = "lightDiffuse3", texture = "diffuseMap";
  effect->m_parameters = {{world, 0}, {time, 164}, {light, 46}, {"inverse", 3}};
  effect->m_textures = {{texture, 0, 5}};
  SetEffectTime(2.5f);
  SetLight(3, 2, CColor(), CColor(0, 0.5f, 0, 1), CColor(), 1, 0, 0, 0, 0, 0, 0);
  ON_CALL(fx, Begin).WillByDefault(DoAll(SetArgPointee<0>(2u), Return(D3D_OK)));
  {
    ::testing::InSequence order;
    EXPECT_CALL(fx, Begin(_, 0));
    EXPECT_CALL(fx, SetMatrix(world, _));
    EXPECT_CALL(fx, SetFloat(time, 2.5f));
    EXPECT_CALL(fx, SetVector(light, ::testing::Pointee(::testing::Field(&D3DXVECTOR4::y, 0.5f))));
    for (UINT pass = 0; pass < 2; ++pass) {
      EXPECT_CALL(fx, BeginPass(pass));
      EXPECT_CALL(fx, CommitChanges());
      EXPECT_CALL(fx, EndPass());
    }
    EXPECT_CALL(fx, End());
  }
  EXPECT_CALL(fx, SetTexture(_, _)).Times(0);  // the binding holds no texture
  log.clear();
  DrawPrimitives();
  EXPECT_EQ(Draws().size(), 2u);
  SetEffect(nullptr);
  SetStreamSource(0, nullptr);
  ReleaseReference(quad);
  ReleaseReference(effect);
}

TEST_F(ImmediateTest, PassLevelsReplayOneDrawPerLevel) {
  RecordingVertexBuffer* points = AddReference(new RecordingVertexBuffer(4));
  Apply();
  PushRenderState(false);
  SetCullMode(0);  // first pass
  PushRenderPass();
  SetCullMode(1);  // second pass
  SetStreamSource(0, points);
  SetPrimitive(kPrimitivePoints, 2);
  log.clear();
  DrawPrimitives();
  std::vector<std::string> sequence;
  for (const std::string& l : log)
    if (l.rfind("draw", 0) == 0 || l.rfind(RS(D3DRS_CULLMODE, 0).substr(0, 6), 0) == 0) sequence.push_back(l);
  EXPECT_EQ(sequence, (std::vector<std::string>{RS(D3DRS_CULLMODE, D3DCULL_NONE), Draw(D3DPT_POINTLIST, 2),
                                                RS(D3DRS_CULLMODE, D3DCULL_CCW), Draw(D3DPT_POINTLIST, 2)}));
  EXPECT_EQ(GetRenderStateStacks().raster.Get().cullMode, 1) << "every kind is back where it was";
  PopRenderState();  // both levels at once
  EXPECT_EQ(GetRenderStateStacks().raster.Get().cullMode, 2);
  EXPECT_EQ(GetRenderStateStacks().geometry.Get().passLevels, 1);
  ReleaseReference(points);
}

}  // namespace
