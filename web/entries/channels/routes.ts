// The addresses of the channel pages.
export const createLabelPath = (organizationId: string, templateName: string) =>
  `/${organizationId}/app/labels/create-label/${encodeURIComponent(templateName)}`;

/** The channel's My Day; without an id, the organization's. */
export const labelMyDayPath = (organizationId: string, labelId?: string) =>
  `/${organizationId}/app/my-day${labelId ? `/${labelId}` : ''}`;
