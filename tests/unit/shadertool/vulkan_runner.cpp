/*
 * Sets up, once per runner, a Vulkan instance, device, graphics queue, a square RGBA32F colour
 * target with its render pass and framebuffer, a host-visible read-back buffer and a fence, all
 * held in State. Create must succeed before Draw. Each Draw then builds its own shader modules,
 * layouts, pipeline, vertex and uniform buffers, descriptors and command buffer. It records one
 * clear-and-draw pass and a copy of the whole image into the read-back buffer, waits on the fence
 * and reads one pixel. Per-draw objects are released by a Cleanup list when Draw returns by any
 * path, while the shared objects live until State is destroyed.
 */
#include "vulkan_runner.h"

#include <vulkan/vulkan.h>

#include <cstring>
#include <functional>

namespace ZTShaderTest {

namespace {

// Undoes what a draw made, in reverse order, however it ends.
class Cleanup {
 public:
  // Runs the steps last-added first, so an object is destroyed before anything it was created
  // from, e.g. the pipeline before its layout and the layout before the descriptor set layout.
  ~Cleanup() {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) (*it)();
  }
  // A step may be added for a handle that is still VK_NULL_HANDLE; Vulkan ignores destroy and free
  // calls on null handles, so such a step does nothing.
  void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }

 private:
  std::vector<std::function<void()>> steps_;
};

}  // namespace

// Owns every object that outlives a single draw; fields stay VK_NULL_HANDLE until Create makes
// them, so a Create that stops partway leaves a partial set for the destructor.
struct VulkanRunner::State {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory image_memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkRenderPass render_pass = VK_NULL_HANDLE;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  VkBuffer readback = VK_NULL_HANDLE;
  VkDeviceMemory readback_memory = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  // Width and height of the square target in pixels, copied from Create.
  int size = 0;

  // Waits for the device to go idle so nothing still in use is destroyed, then releases objects in
  // reverse order of creation; handles Create never reached are null and are ignored by the
  // destroy and free calls.
  ~State() {
    if (device) {
      vkDeviceWaitIdle(device);
      vkDestroyFence(device, fence, nullptr);
      vkDestroyBuffer(device, readback, nullptr);
      vkFreeMemory(device, readback_memory, nullptr);
      vkDestroyFramebuffer(device, framebuffer, nullptr);
      vkDestroyRenderPass(device, render_pass, nullptr);
      vkDestroyImageView(device, view, nullptr);
      vkDestroyImage(device, image, nullptr);
      vkFreeMemory(device, image_memory, nullptr);
      vkDestroyCommandPool(device, command_pool, nullptr);
      vkDestroyDevice(device, nullptr);
    }
    // The instance goes last because the device was made from it; it can exist even when device
    // creation failed.
    if (instance) vkDestroyInstance(instance, nullptr);
  }

  // Picks the lowest memory type index that is allowed by the `bits` mask and has every flag in
  // `wanted`; e.g. bits 0b0110, with type 1 lacking HOST_VISIBLE and type 2 having it, yields 2.
  // With `wanted` 0 any allowed type matches. Returns false and leaves `type` unchanged when none
  // fits.
  bool MemoryType(uint32_t bits, VkMemoryPropertyFlags wanted, uint32_t &type) const {
    VkPhysicalDeviceMemoryProperties properties;
    vkGetPhysicalDeviceMemoryProperties(physical, &properties);
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i) {
      if ((bits & (1u << i)) && (properties.memoryTypes[i].propertyFlags & wanted) == wanted) {
        type = i;
        return true;
      }
    }
    return false;
  }

  // A host-visible buffer holding `bytes` (zeros when null).
  bool MakeBuffer(VkBufferUsageFlags usage, const void *bytes, size_t length, VkBuffer &buffer,
                  VkDeviceMemory &memory) {
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Vulkan does not allow zero-sized buffers, so an empty request gets 16 bytes, which the
    // memset below zeroes.
    info.size = length ? length : 16;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(device, &info, nullptr, &buffer) != VK_SUCCESS) return false;
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device, buffer, &requirements);
    VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocation.allocationSize = requirements.size;
    // Host-coherent memory means writes made through the mapping need no explicit flush before the
    // device reads them.
    if (!MemoryType(requirements.memoryTypeBits,
                    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                    allocation.memoryTypeIndex) ||
        vkAllocateMemory(device, &allocation, nullptr, &memory) != VK_SUCCESS)
      return false;
    // On a failure the buffer and memory made so far stay in the out parameters for the caller to
    // release.
    if (vkBindBufferMemory(device, buffer, memory, 0) != VK_SUCCESS) return false;
    void *mapped = nullptr;
    if (vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) return false;
    // Clears the whole allocation, which can be larger than `length`, so any tail past the copied
    // bytes reads as zero.
    std::memset(mapped, 0, size_t(requirements.size));
    if (bytes) std::memcpy(mapped, bytes, length);
    vkUnmapMemory(device, memory);
    return true;
  }

  // Wraps SPIR-V words in a module; codeSize is in bytes, hence the multiply by sizeof(uint32_t).
  // The creation result is not checked here: a refused module comes back as VK_NULL_HANDLE, which
  // Draw tests.
  VkShaderModule Module(const std::vector<uint32_t> &code) const {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = code.size() * sizeof(uint32_t);
    info.pCode = code.data();
    VkShaderModule module = VK_NULL_HANDLE;
    vkCreateShaderModule(device, &info, nullptr, &module);
    return module;
  }
};

VulkanRunner::VulkanRunner() = default;
VulkanRunner::~VulkanRunner() = default;

bool VulkanRunner::Create(int size, const std::string &device_name) {
  // Replacing state_ destroys any earlier State first, so calling Create again releases the
  // previous device and target before making new ones.
  state_ = std::make_unique<State>();
  State &s = *state_;
  s.size = size;
  // Every failure path stores its message in `error` and returns false; objects already made stay
  // in State and are released by its destructor.
  auto fail = [&](const std::string &what) {
    error = what;
    return false;
  };
  VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  application.pApplicationName = "differential";
  // Version 1.1 makes the negative viewport height used in Draw core behaviour.
  application.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo instance_info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  instance_info.pApplicationInfo = &application;
  if (vkCreateInstance(&instance_info, nullptr, &s.instance) != VK_SUCCESS) return fail("no Vulkan instance");

  // The usual two-call enumeration: first the count, then the handles. With no devices the loop
  // below does nothing and the check after it fails.
  uint32_t count = 0;
  vkEnumeratePhysicalDevices(s.instance, &count, nullptr);
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(s.instance, &count, devices.data());
  for (VkPhysicalDevice candidate : devices) {
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(candidate, &properties);
    // An empty name takes the first device listed; otherwise the first whose name contains
    // `device_name` anywhere, so part of the name is enough.
    if (device_name.empty() || std::string(properties.deviceName).find(device_name) != std::string::npos) {
      s.physical = candidate;
      device = properties.deviceName;
      // Recorded so Draw can reject push constant data larger than this device allows.
      max_push_constants = properties.limits.maxPushConstantsSize;
      break;
    }
  }
  if (!s.physical) return fail("no Vulkan device named '" + device_name + "'");

  vkGetPhysicalDeviceQueueFamilyProperties(s.physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(s.physical, &count, families.data());
  // `count` serves as a not-found marker, since no valid family index equals it.
  s.queue_family = count;
  for (uint32_t i = 0; i < count; ++i) {
    // The first family with graphics support wins.
    if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
      s.queue_family = i;
      break;
    }
  }
  if (s.queue_family == count) return fail("no graphics queue");
  const float priority = 1;
  VkDeviceQueueCreateInfo queue_info{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue_info.queueFamilyIndex = s.queue_family;
  queue_info.queueCount = 1;
  queue_info.pQueuePriorities = &priority;
  VkDeviceCreateInfo device_info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  device_info.queueCreateInfoCount = 1;
  device_info.pQueueCreateInfos = &queue_info;
  if (vkCreateDevice(s.physical, &device_info, nullptr, &s.device) != VK_SUCCESS) return fail("no Vulkan device");
  // Queue 0 of the chosen family, the only queue requested.
  vkGetDeviceQueue(s.device, s.queue_family, 0, &s.queue);

  VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  // Command buffers for every Draw come from this pool and go to `queue`, so the pool uses the
  // queue's family.
  pool_info.queueFamilyIndex = s.queue_family;
  if (vkCreateCommandPool(s.device, &pool_info, nullptr, &s.command_pool) != VK_SUCCESS) return fail("no command pool");

  VkImageCreateInfo image_info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  image_info.imageType = VK_IMAGE_TYPE_2D;
  // Four 32-bit floats per pixel, 16 bytes, which sets the read-back buffer size and the stride of
  // the pixel read in Draw.
  image_info.format = VK_FORMAT_R32G32B32A32_SFLOAT;
  image_info.extent = {uint32_t(size), uint32_t(size), 1};
  image_info.mipLevels = 1;
  image_info.arrayLayers = 1;
  image_info.samples = VK_SAMPLE_COUNT_1_BIT;
  // Optimally tiled images are not read by the host directly, so Draw copies this image into the
  // linear read-back buffer.
  image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
  image_info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (vkCreateImage(s.device, &image_info, nullptr, &s.image) != VK_SUCCESS) return fail("no float image");
  VkMemoryRequirements requirements;
  vkGetImageMemoryRequirements(s.device, s.image, &requirements);
  VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  allocation.allocationSize = requirements.size;
  // Wanted flags 0 accept any memory type the image allows, since the host never maps the image.
  if (!s.MemoryType(requirements.memoryTypeBits, 0, allocation.memoryTypeIndex) ||
      vkAllocateMemory(s.device, &allocation, nullptr, &s.image_memory) != VK_SUCCESS ||
      vkBindImageMemory(s.device, s.image, s.image_memory, 0) != VK_SUCCESS)
    return fail("no image memory");
  VkImageViewCreateInfo view_info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  view_info.image = s.image;
  view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  view_info.format = image_info.format;
  view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  if (vkCreateImageView(s.device, &view_info, nullptr, &s.view) != VK_SUCCESS) return fail("no image view");

  // Cleared on load, left ready to be copied out.
  VkAttachmentDescription attachment{};
  attachment.format = image_info.format;
  attachment.samples = VK_SAMPLE_COUNT_1_BIT;
  attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  // Ending the pass in TRANSFER_SRC_OPTIMAL lets Draw's copy read the image without a layout
  // transition of its own.
  attachment.finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  // Inside the subpass the image is in colour-attachment layout; the render pass performs both
  // transitions.
  VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &reference;
  // Makes the subpass's colour writes visible to the transfer read recorded after the pass, so the
  // copy does not read stale pixels.
  VkSubpassDependency dependency{};
  dependency.srcSubpass = 0;
  dependency.dstSubpass = VK_SUBPASS_EXTERNAL;
  dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  dependency.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
  dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  dependency.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
  VkRenderPassCreateInfo pass_info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  pass_info.attachmentCount = 1;
  pass_info.pAttachments = &attachment;
  pass_info.subpassCount = 1;
  pass_info.pSubpasses = &subpass;
  pass_info.dependencyCount = 1;
  pass_info.pDependencies = &dependency;
  if (vkCreateRenderPass(s.device, &pass_info, nullptr, &s.render_pass) != VK_SUCCESS) return fail("no render pass");
  VkFramebufferCreateInfo framebuffer_info{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
  framebuffer_info.renderPass = s.render_pass;
  framebuffer_info.attachmentCount = 1;
  framebuffer_info.pAttachments = &s.view;
  framebuffer_info.width = framebuffer_info.height = uint32_t(size);
  framebuffer_info.layers = 1;
  if (vkCreateFramebuffer(s.device, &framebuffer_info, nullptr, &s.framebuffer) != VK_SUCCESS)
    return fail("no framebuffer");
  // size × size pixels × 16 bytes, e.g. size 8 gives 1024 bytes; made once, zero-filled, and
  // reused by every Draw.
  if (!s.MakeBuffer(VK_BUFFER_USAGE_TRANSFER_DST_BIT, nullptr, size_t(size) * size * 16, s.readback, s.readback_memory))
    return fail("no read-back buffer");
  VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  // Created unsignalled; Draw resets it before each submit anyway.
  if (vkCreateFence(s.device, &fence_info, nullptr, &s.fence) != VK_SUCCESS) return fail("no fence");
  return true;
}

// Every object made here is registered with `cleanup`, whose destructor frees them when the
// function returns; on the success path the fence wait comes before the return, so the device has
// finished with them by then.
bool VulkanRunner::Draw(const VulkanDraw &draw, float pixel[4]) {
  if (!state_ || !state_->device) {
    error = "the runner was not created";
    return false;
  }
  State &s = *state_;
  // A local copy so the cleanup lambdas capture the handle by value.
  VkDevice device_handle = s.device;
  Cleanup cleanup;
  auto fail = [&](const std::string &what) {
    error = what;
    return false;
  };
  // Checked before anything is created, so this failure needs no cleanup.
  if (draw.push_constants.size() > max_push_constants)
    return fail("push constants of " + std::to_string(draw.push_constants.size()) + " bytes; the device takes " +
                std::to_string(max_push_constants));

  VkShaderModule vertex = s.Module(*draw.vertex), pixel_module = s.Module(*draw.pixel);
  // Registered before the null check: destroying a null module is ignored, so when one module is
  // refused the other is still freed.
  cleanup.Add([=] {
    vkDestroyShaderModule(device_handle, vertex, nullptr);
    vkDestroyShaderModule(device_handle, pixel_module, nullptr);
  });
  if (!vertex || !pixel_module) return fail("a shader module was refused");

  // Set 0: one uniform buffer per binding the shaders use.
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  // std::map keys are unique and ascending, so each binding number appears once; every binding is
  // visible to both stages.
  for (const auto &buffer : draw.uniform_buffers) {
    VkDescriptorSetLayoutBinding binding{};
    binding.binding = buffer.first;
    binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    bindings.push_back(binding);
  }
  VkDescriptorSetLayoutCreateInfo set_layout_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  // With no uniform buffers this makes an empty layout; the pipeline layout still names set 0, but
  // no set is bound.
  set_layout_info.bindingCount = uint32_t(bindings.size());
  set_layout_info.pBindings = bindings.data();
  VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
  if (vkCreateDescriptorSetLayout(device_handle, &set_layout_info, nullptr, &set_layout) != VK_SUCCESS)
    return fail("no descriptor set layout");
  cleanup.Add([=] { vkDestroyDescriptorSetLayout(device_handle, set_layout, nullptr); });

  // One range from offset 0 covering every byte, for both stages; vkCmdPushConstants below must
  // use the same stages.
  VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                            uint32_t(draw.push_constants.size())};
  VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layout_info.setLayoutCount = 1;
  layout_info.pSetLayouts = &set_layout;
  // A zero-sized range is not allowed, so the range is left out when there are no push constants.
  layout_info.pushConstantRangeCount = draw.push_constants.empty() ? 0 : 1;
  layout_info.pPushConstantRanges = &range;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  if (vkCreatePipelineLayout(device_handle, &layout_info, nullptr, &layout) != VK_SUCCESS)
    return fail("no pipeline layout");
  cleanup.Add([=] { vkDestroyPipelineLayout(device_handle, layout, nullptr); });

  VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                               {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vertex;
  stages[0].pName = "main";
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = pixel_module;
  stages[1].pName = "main";
  // Per location: position 3 floats, colour 4, texture coordinate 2, giving strides of 12, 16 and
  // 8 bytes.
  const uint32_t components[3] = {3, 4, 2};
  const VkFormat formats[3] = {VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32_SFLOAT};
  VkVertexInputBindingDescription vertex_bindings[3];
  VkVertexInputAttributeDescription attributes[3];
  for (uint32_t i = 0; i < 3; ++i) {
    vertex_bindings[i] = {i, components[i] * uint32_t(sizeof(float)), VK_VERTEX_INPUT_RATE_VERTEX};
    // Location i reads binding i at offset 0, so each attribute has a buffer of its own.
    attributes[i] = {i, i, formats[i], 0};
  }
  VkPipelineVertexInputStateCreateInfo input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  input.vertexBindingDescriptionCount = 3;
  input.pVertexBindingDescriptions = vertex_bindings;
  input.vertexAttributeDescriptionCount = 3;
  input.pVertexAttributeDescriptions = attributes;
  VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  // A strip of four vertices gives two triangles, vertices 0-1-2 and 1-2-3, forming the quad.
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
  // A negative height puts clip-space y up, as in OpenGL and Direct3D.
  const VkViewport viewport{0, float(s.size), float(s.size), -float(s.size), 0, 1};
  // The scissor, and later the render area, cover the whole target.
  const VkRect2D scissor{{0, 0}, {uint32_t(s.size), uint32_t(s.size)}};
  VkPipelineViewportStateCreateInfo viewport_state{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  viewport_state.viewportCount = 1;
  viewport_state.pViewports = &viewport;
  viewport_state.scissorCount = 1;
  viewport_state.pScissors = &scissor;
  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  // No culling, so the quad's winding never decides whether it is drawn; frontFace only sets which
  // side counts as front.
  raster.cullMode = VK_CULL_MODE_NONE;
  raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  raster.lineWidth = 1;
  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  // Blending stays off (zero-initialised) and all four channels are written.
  VkPipelineColorBlendAttachmentState blend_attachment{};
  blend_attachment.colorWriteMask =
      VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blend.attachmentCount = 1;
  blend.pAttachments = &blend_attachment;
  VkGraphicsPipelineCreateInfo pipeline_info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  pipeline_info.stageCount = 2;
  pipeline_info.pStages = stages;
  pipeline_info.pVertexInputState = &input;
  pipeline_info.pInputAssemblyState = &assembly;
  pipeline_info.pViewportState = &viewport_state;
  pipeline_info.pRasterizationState = &raster;
  pipeline_info.pMultisampleState = &multisample;
  pipeline_info.pColorBlendState = &blend;
  pipeline_info.layout = layout;
  pipeline_info.renderPass = s.render_pass;
  VkPipeline pipeline = VK_NULL_HANDLE;
  // No pipeline cache: the pipeline is built afresh for each draw.
  if (vkCreateGraphicsPipelines(device_handle, VK_NULL_HANDLE, 1, &pipeline_info, nullptr, &pipeline) != VK_SUCCESS)
    return fail("the pipeline was refused");
  cleanup.Add([=] { vkDestroyPipeline(device_handle, pipeline, nullptr); });

  // Vertex and uniform buffers.
  auto buffer = [&](VkBufferUsageFlags usage, const void *bytes, size_t length, VkBuffer &made) {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    made = VK_NULL_HANDLE;
    const bool ok = s.MakeBuffer(usage, bytes, length, made, memory);
    const VkBuffer handle = made;
    // The cleanup step is added whether or not MakeBuffer succeeded, so a half-made buffer or its
    // memory is still released; null handles are ignored.
    cleanup.Add([=] {
      vkDestroyBuffer(device_handle, handle, nullptr);
      vkFreeMemory(device_handle, memory, nullptr);
    });
    return ok;
  };
  // Order matches locations and bindings 0, 1 and 2.
  const float *vertex_data[3] = {draw.positions, draw.colors, draw.texture_coordinates};
  VkBuffer vertex_buffers[3];
  for (int i = 0; i < 3; ++i) {
    // The pipeline declares all three inputs, so each pointer must be set.
    if (!vertex_data[i]) return fail("missing vertex data");
    // Four vertices of `components` floats each, e.g. 4 × 3 × 4 = 48 bytes of positions; each
    // array must hold at least that many floats.
    if (!buffer(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vertex_data[i], 4 * components[i] * sizeof(float),
                vertex_buffers[i]))
      return fail("no vertex buffer");
  }
  VkDescriptorSet set = VK_NULL_HANDLE;
  // Without uniform buffers no pool or set is made and `set` stays null, which skips the bind
  // below.
  if (!draw.uniform_buffers.empty()) {
    // One descriptor per binding, in a pool for a single set.
    VkDescriptorPoolSize pool_size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, uint32_t(draw.uniform_buffers.size())};
    VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool_info.maxSets = 1;
    pool_info.poolSizeCount = 1;
    pool_info.pPoolSizes = &pool_size;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(device_handle, &pool_info, nullptr, &pool) != VK_SUCCESS)
      return fail("no descriptor pool");
    cleanup.Add([=] { vkDestroyDescriptorPool(device_handle, pool, nullptr); });
    VkDescriptorSetAllocateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    set_info.descriptorPool = pool;
    set_info.descriptorSetCount = 1;
    set_info.pSetLayouts = &set_layout;
    if (vkAllocateDescriptorSets(device_handle, &set_info, &set) != VK_SUCCESS) return fail("no descriptor set");
    for (const auto &contents : draw.uniform_buffers) {
      VkBuffer uniform = VK_NULL_HANDLE;
      // Empty contents give the 16-byte zero buffer from MakeBuffer.
      if (!buffer(VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, contents.second.data(), contents.second.size(), uniform))
        return fail("no uniform buffer");
      // VK_WHOLE_SIZE exposes the buffer from offset 0 to its end, including any zeroed padding.
      VkDescriptorBufferInfo buffer_info{uniform, 0, VK_WHOLE_SIZE};
      VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
      write.dstSet = set;
      write.dstBinding = contents.first;
      write.descriptorCount = 1;
      write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
      write.pBufferInfo = &buffer_info;
      vkUpdateDescriptorSets(device_handle, 1, &write, 0, nullptr);
    }
  }

  VkCommandBufferAllocateInfo command_info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  command_info.commandPool = s.command_pool;
  command_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  command_info.commandBufferCount = 1;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  if (vkAllocateCommandBuffers(device_handle, &command_info, &commands) != VK_SUCCESS) return fail("no command buffer");
  const VkCommandPool command_pool = s.command_pool;
  // Captures the handle by value; the pool outlives the draw, so only this command buffer is
  // freed.
  cleanup.Add([=] { vkFreeCommandBuffers(device_handle, command_pool, 1, &commands); });
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  // Recorded, submitted once and freed, never reused.
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(commands, &begin);
  VkClearValue clear;
  // draw.clear is four floats, the same size as float32, so the clear colour is copied unchanged.
  std::memcpy(clear.color.float32, draw.clear, sizeof draw.clear);
  VkRenderPassBeginInfo pass_begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  pass_begin.renderPass = s.render_pass;
  pass_begin.framebuffer = s.framebuffer;
  pass_begin.renderArea = scissor;
  pass_begin.clearValueCount = 1;
  pass_begin.pClearValues = &clear;
  vkCmdBeginRenderPass(commands, &pass_begin, VK_SUBPASS_CONTENTS_INLINE);
  vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
  if (set) vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
  if (!draw.push_constants.empty())
    vkCmdPushConstants(commands, layout, range.stageFlags, 0, range.size, draw.push_constants.data());
  const VkDeviceSize offsets[3] = {0, 0, 0};
  // Binds buffers 0 to 2 in one call, each from offset 0.
  vkCmdBindVertexBuffers(commands, 0, 3, vertex_buffers, offsets);
  // Four vertices, one instance.
  vkCmdDraw(commands, 4, 1, 0, 0);
  vkCmdEndRenderPass(commands);
  // Zero buffer row length and image height mean tightly packed rows, so the buffer holds size ×
  // size pixels row after row.
  VkBufferImageCopy copy{};
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  copy.imageExtent = {uint32_t(s.size), uint32_t(s.size), 1};
  // The render pass already left the image in TRANSFER_SRC_OPTIMAL, and its dependency orders this
  // read after the colour writes.
  vkCmdCopyImageToBuffer(commands, s.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s.readback, 1, &copy);
  // Makes the copy's writes available to the host, so the mapped read after the fence sees the
  // copied data.
  VkMemoryBarrier host_read{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  host_read.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  host_read.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &host_read, 0,
                       nullptr, 0, nullptr);
  if (vkEndCommandBuffer(commands) != VK_SUCCESS) return fail("recording failed");
  VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commands;
  // Reset first so the wait below is satisfied only by this submit's signal.
  vkResetFences(device_handle, 1, &s.fence);
  // The timeout is in nanoseconds, so 10'000'000'000 is ten seconds; a timeout returns VK_TIMEOUT
  // and counts as failure.
  if (vkQueueSubmit(s.queue, 1, &submit, s.fence) != VK_SUCCESS ||
      vkWaitForFences(device_handle, 1, &s.fence, VK_TRUE, 10'000'000'000ull) != VK_SUCCESS)
    return fail("the draw did not finish");

  // Image row 0 is the top; the rows count pixels from the bottom.
  void *mapped = nullptr;
  if (vkMapMemory(device_handle, s.readback_memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
    return fail("cannot read back");
  // Flips y: with size 8 and pixel_y 0, the bottom row, the read uses image row 7.
  const int row = s.size - 1 - draw.pixel_y;
  // The offset in floats is (row × size + x) × 4; e.g. size 8, pixel_x 2, pixel_y 1 gives row 6
  // and float 200. Both coordinates must lie in 0 to size − 1.
  std::memcpy(pixel, static_cast<const float *>(mapped) + (size_t(row) * s.size + draw.pixel_x) * 4, 4 * sizeof(float));
  vkUnmapMemory(device_handle, s.readback_memory);
  return true;
}

}  // namespace ZTShaderTest
